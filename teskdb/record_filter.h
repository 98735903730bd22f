// Which records and columns dump and show write: --columns TAG,... in the order
// given; --key KEY, --key-prefix TEXT and --from KEY --to KEY on the key column;
// --where TAG=VALUE, each of which must hold; --limit N.
//
// Keys and values are read as their column's kind, as make-dex reads them, and
// compared as the table's insertion compares keys: as text for a text column (up to
// its first zero byte), byte for byte otherwise. The key conditions also give a
// lowest key and a point past which no record matches, so that dump can search the
// table's key order for the first record instead of reading every one before it.

#ifndef TESKDB_RECORD_FILTER_H_
#define TESKDB_RECORD_FILTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "teskdb/columns.h"
#include "teskdb/commands.h"

class RecordFilter {
 public:
  // Reads `choice` against the columns of `set`, for records of `recordSize` bytes.
  // Ends the command (status 2) on a column that does not exist, a key or value
  // that does not fit its column, or a key condition on a table without a key column.
  RecordFilter(const RecordChoice& choice, const ColumnSet& set, int32_t recordSize);

  // The columns to write, in order.
  const std::vector<Column>& columns() const { return columns_; }
  // True when `record` meets every condition.
  bool Matches(const uint8_t* record) const;
  // True when a key condition gives a lowest key (LowKey()) and an end (PastEnd()).
  bool HasKeyBounds() const { return !low_.empty(); }
  // The lowest key a matching record may have, over the key's width.
  const std::vector<uint8_t>& LowKey() const { return low_; }
  // Compares the key of `record` with `key` (the key's width) as the insertion does.
  int CompareKey(const uint8_t* record, const uint8_t* key) const;
  // True when `record`, and so every record after it in key order, lies beyond what
  // the key conditions allow.
  bool PastEnd(const uint8_t* record) const;
  // The most records to write, or -1 for all.
  int64_t limit() const { return limit_; }

 private:
  struct Condition {
    Column column;
    std::vector<uint8_t> bytes;  // the value over the column's width
  };
  std::vector<uint8_t> KeyBytes(const std::string& option, const std::string& text) const;
  bool Equal(const Column& column, const uint8_t* record, const std::vector<uint8_t>& bytes) const;

  const ColumnSet& set_;
  int32_t recordSize_;
  std::vector<Column> columns_;
  std::vector<Condition> where_;
  const Column* key_ = nullptr;
  bool hasKey_ = false, hasPrefix_ = false, hasFrom_ = false, hasTo_ = false;
  std::vector<uint8_t> keyBytes_, prefix_, from_,
      to_;  // over the key's width; prefix_ as long as given
  std::vector<uint8_t> low_;
  int64_t limit_ = -1;
};

#endif  // TESKDB_RECORD_FILTER_H_
