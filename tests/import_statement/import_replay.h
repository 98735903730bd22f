// What the import does with each exported record, told record by record: the table's
// one-record-at-a-time procedure replayed on the keys alone. For each exported record
// in file order, a binary search comparing its key with the table's keys over the
// key's whole width: a hit is replaced by it. Otherwise a binary search comparing as
// text (at most the width, up to a zero byte): a hit means the key is there already
// and the record is ignored; otherwise it is inserted where the search ended. Later
// exported records see the table as the earlier ones left it.
//
// The tests' oracle for the import statement (import/import_statement.h): written
// apart from the import's merge (navdb/table_merge.h), with its own binary searches,
// so that a fault in one shows against the other. The searches run on a
// RecordSequence (navdb/record_sequence.h) of record numbers: O(k log^2 n) for k
// exported and n stored records.

#ifndef TESTS_IMPORT_STATEMENT_IMPORT_REPLAY_H_
#define TESTS_IMPORT_STATEMENT_IMPORT_REPLAY_H_

#include <cstdint>
#include <vector>

struct ReplayedRecord {
  enum class Outcome { kNew, kReplaces, kIgnored };
  Outcome outcome = Outcome::kIgnored;
  // For kReplaces, the record it replaces: a stored record's number (from 0) below
  // the stored count, otherwise the stored count plus an exported record's number.
  int64_t replaced = -1;
};

struct ImportReplay {
  std::vector<ReplayedRecord> records;  // one per exported record, in file order
  // The table afterwards, in file order, as numbers in the sense of `replaced`.
  std::vector<uint32_t> table;
};

// `storedKeys` holds the keys (`keyWidth` bytes each) of the `storedCount` stored
// records in table order; `exported` the `exportedCount` exported records of
// `recordSize` bytes, whose keys lie at `keyOffset`.
// REQUIRES: keyWidth > 0, the key inside the record, storedCount + exportedCount
// below 2^31.
ImportReplay ReplayImport(const uint8_t* storedKeys, int64_t storedCount, const uint8_t* exported,
                          int64_t exportedCount, int32_t recordSize, int32_t keyOffset,
                          int32_t keyWidth);

#endif  // TESTS_IMPORT_STATEMENT_IMPORT_REPLAY_H_
