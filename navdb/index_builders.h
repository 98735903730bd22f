// The seven index builders, by what sets them apart: which records get an entry and
// how the key is formed. A key is formed from one field, from two text fields
// joined, or from a position reduced to a grid square, with a record filter or with
// a fallback field. A build (pending_build.h) plans its key here from the table's
// definition. Then it has the keys of all records formed here, before it lays out
// and writes the index file.

#ifndef NAVDB_INDEX_BUILDERS_H_
#define NAVDB_INDEX_BUILDERS_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/uninitialized.h"
#include "navdb/db_definition.h"
#include "navdb/db_tag.h"
#include "navdb/index_kind.h"
#include "navdb/table_bytes.h"
#include "navdb/trimmed_keys.h"

namespace teskar {

class SharedRecordReading;

enum class KeyShape { kField, kPair, kGrid, kFallback };
enum class RecordFilter { kNone, kVor, kNdb, kIlsLocal };

// Everything a build needs to know about its key, resolved from the definition.
struct IndexPlan {
  KeyShape shape = KeyShape::kField;
  RecordFilter filter = RecordFilter::kNone;
  int32_t offset = 0;  // the field; the first pair field; the latitude
  int32_t width = 0;
  int32_t secondOffset = 0;  // the second pair field; the fallback field; the longitude
  int32_t secondWidth = 0;
  bool hasFallback = false;
  int32_t keyWidth = 0;
  DbTag keyTag;
  char keyType = 0;
};

// The data file and what its header says, once a build has checked both.
struct DataSource {
  const TableBytes* bytes = nullptr;  // the whole data file, header included
  int32_t recordSize = 0;
  int32_t headerCount = 0;
  int64_t records = 0;  // whole records present, at most the header's count
  // When set, the records are read through this, together with other builds of the
  // same data file (record_pieces.h).
  SharedRecordReading* shared = nullptr;
  // Read on at least this many threads, where the table has two pieces for each.
  unsigned readThreads = 1;
};

// Plans the key that the builder of `kind` forms from the fields `tag` and
// `secondTag` of `definition` (kinds of one field ignore `secondTag`), for records
// of `recordSize` bytes. False when the build must not go on:
//  - a named field is missing, or a key field has width 0;
//  - a field does not lie inside the record;
//  - pair fields are not both of type 'C', or are wider than 256 together.
bool PlanIndexKey(IndexKind kind, const DbDefinition& definition, const char* tag,
                  const char* secondTag, int32_t recordSize, IndexPlan* plan);

// The entries of a build: keys back to back and the record positions beside them;
// for a grid index built afresh, each key's cell and band as one number instead of
// its key (FormGridKeyOf makes the key of a number). A
// field key may be held trimmed instead (trimmed_keys.h): `keys` then has room for
// every key in full, and key n stores keyLength[n] bytes at keyStart[n], so that
// only the pages the stored bytes reach are ever touched.
struct IndexEntries {
  int keyWidth = 0;
  uint32_t count = 0;
  UninitializedVector<uint8_t> keys;  // every byte of each key is written as it is formed
  std::vector<int32_t> positions;
  UninitializedVector<uint16_t> codes;
  bool trimmed = false;
  UninitializedVector<uint32_t> keyStart;
  UninitializedVector<uint8_t> keyLength;

  uint8_t* KeyAt(uint32_t n) { return keys.data() + size_t{n} * static_cast<size_t>(keyWidth); }
  TrimmedKeys Trimmed() const {
    return TrimmedKeys{keys.data(), keyStart.data(), keyLength.data(), keyWidth};
  }
};

// The grid key of the cell and band numbered `code` as a grid build numbers them:
// its seven bytes at `key`.
void FormGridKeyOf(uint16_t code, uint8_t* key);

// What reading the records leaves besides the entries.
struct RecordsRead {
  int64_t records = 0;  // records read, so that their running counts can be reported
  int bandCache = -1;   // the band the last grid lookup left, or -1 for none
  // True when the entries are those of keys of 4 to 16 bytes formed afresh (no
  // entries of the index file's own) and each key sorts after the one before it:
  // every key is then its own group, in order. False when that was not found out.
  bool strictlyAscending = false;
};

// Reads every record present and appends the key and position of each qualifying
// record to `entries`, which has room for them. Large tables are read and formed by
// several threads (record_pieces.h); the entries come out in record order all the
// same. For a grid key, `entries->codes`, when sized, gets each key's number instead
// of its key (`keys` is then left as it is and needs no room). For a field key,
// `entries->trimmed` holds the keys trimmed (REQUIRES then: the entries start empty,
// keyStart and keyLength are sized like `positions`, and `keys` has room for every
// record's key in full).
RecordsRead ReadRecords(const DataSource& source, const IndexPlan& plan, IndexEntries* entries);

// How many entries ReadRecords would append for each of `plans`, in one read of the
// records for all of them: the sizes of index files laid out before they are built.
std::vector<int64_t> CountEntries(const DataSource& source, const std::vector<IndexPlan>& plans);

// How many of the `count` records of `recordSize` bytes at `records` get an entry in
// an index of `plan`.
int64_t CountEntriesIn(const IndexPlan& plan, const uint8_t* records, size_t count,
                       int32_t recordSize);

}  // namespace teskar

#endif  // NAVDB_INDEX_BUILDERS_H_
