// Folding exported records into a table's records in memory, with exactly the result
// that the table's one-record-at-a-time procedure gives on disk: for each exported
// record in file order, a binary search comparing the key over the field's whole
// width (a hit replaces that record), else a binary search comparing as text (a hit
// means "already there": nothing happens; otherwise the record is inserted where the
// search ended). The outcome depends on the exact probes when the table is not
// strictly ascending, holds keys equal as text, or looks its key up at another
// offset than it sorts on, so MergeExport runs the procedure itself in that case
// (O(k log^2 n)); a table strictly ascending as text is merged in one pass instead.

#ifndef NAVDB_TABLE_MERGE_H_
#define NAVDB_TABLE_MERGE_H_

#include <cstdint>
#include <vector>

struct MergeKey {
  int32_t lookupOffset = 0;  // where the exported record's key is looked up from
  int32_t fieldOffset = 0;   // the table's first field, which records sort on
  int32_t width = 0;         // that field's width
};

struct MergedTable {
  // The table's records afterwards, in file order, each pointing into the stored or
  // the exported records.
  std::vector<const uint8_t*> records;
  // Some record was replaced or inserted (replacing a record by identical bytes
  // counts): the header's modified time must be set.
  bool changed = false;
};

// `stored` holds `storedCount` records and `exported` `exportedCount` records, all of
// `recordSize` bytes.
// REQUIRES: both key ranges lie inside the record; storedCount + exportedCount fits
// in 31 bits.
MergedTable MergeExport(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                        int64_t exportedCount, int32_t recordSize, const MergeKey& key);

// The parts of MergeExport, for the tests that hold them against each other.

// True when every stored record's first field is greater, as text, than the one
// before it.
bool StrictlyAscendingAsText(const uint8_t* stored, int64_t storedCount, int32_t recordSize,
                             const MergeKey& key);
// The one-pass merge. REQUIRES: StrictlyAscendingAsText, lookupOffset == fieldOffset.
MergedTable MergeAscending(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                           int64_t exportedCount, int32_t recordSize, const MergeKey& key);
// The procedure probe by probe, on a RecordSequence.
MergedTable MergeProbing(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                         int64_t exportedCount, int32_t recordSize, const MergeKey& key);

#endif  // NAVDB_TABLE_MERGE_H_
