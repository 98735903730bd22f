// The records of one sample table, held in memory while the generator fills them:
// one block of count x record size bytes, sorted by key before it is written. The
// keys are zero-padded texts without inner zero bytes, so one memcmp over the key's
// width orders them exactly as the table's lookups (whole width, unsigned bytes) and
// insertions (text comparison) both do.

#ifndef SAMPLE_TABLE_RECORDS_H_
#define SAMPLE_TABLE_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sample/table_layouts.h"

class TableRecords {
 public:
  explicit TableRecords(const TableLayout& layout) : layout_(&layout) {}

  const TableLayout& layout() const { return *layout_; }
  int64_t count() const { return static_cast<int64_t>(bytes_.size()) / layout_->recordSize; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // Appends an all-zero record and returns it; valid until the next Add.
  uint8_t* Add();
  // Appends a copy of `record` (record size bytes).
  void AddCopy(const uint8_t* record);
  void Clear() { bytes_.clear(); }
  // Keeps the first `n` records. REQUIRES: n <= count().
  void Truncate(int64_t n) { bytes_.resize(n * layout_->recordSize); }
  const uint8_t* At(int64_t i) const { return bytes_.data() + i * layout_->recordSize; }
  uint8_t* At(int64_t i) { return bytes_.data() + i * layout_->recordSize; }
  std::string KeyAt(int64_t i) const;

  // Sorts the records by key. Ends the process through FatalError when two records
  // share a key: the generator must never make a table the import could not keep.
  void SortByKey();
  // Whether a record has `key`. REQUIRES: SortByKey() since the last Add.
  bool HasKey(const std::string& key) const;

 private:
  const TableLayout* layout_;
  std::vector<uint8_t> bytes_;
};

#endif  // SAMPLE_TABLE_RECORDS_H_
