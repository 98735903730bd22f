/*
 * Numbers every record once, stored ones first and exported ones after them, and keeps the table
 * as a sequence of those numbers, so replacing or inserting moves no key bytes. Each exported
 * record runs through up to two binary searches over that sequence, and its change is made before
 * the next record is looked up.
 */
#include "tests/import_statement/import_replay.h"

#include <cstring>

#include "navdb/record_sequence.h"

using namespace teskar;

ImportReplay ReplayImport(const uint8_t* storedKeys, int64_t storedCount, const uint8_t* exported,
                          int64_t exportedCount, int32_t recordSize, int32_t keyOffset,
                          int32_t keyWidth) {
  const uint32_t base = static_cast<uint32_t>(storedCount);
  const size_t width = static_cast<size_t>(keyWidth);
  auto keyOf = [&](uint32_t id) -> const char* {
    const uint8_t* key = id < base ? storedKeys + size_t{id} * width
                                   : exported + int64_t{id - base} * recordSize + keyOffset;
    return reinterpret_cast<const char*>(key);
  };
  RecordSequence sequence(base);
  ImportReplay replay;
  replay.records.resize(static_cast<size_t>(exportedCount));
  for (int64_t e = 0; e < exportedCount; ++e) {
    const uint32_t id = base + static_cast<uint32_t>(e);
    const char* incoming = keyOf(id);
    ReplayedRecord& outcome = replay.records[static_cast<size_t>(e)];

    // The lookup, over the key's whole width, unsigned.
    int64_t lo = 0;
    int64_t hi = sequence.size() - 1;
    bool found = false;
    while (lo <= hi) {
      // In a table out of order, the midpoints decide which record is hit, if any, so different
      // rounding or bounds could change the outcome.
      const int64_t mid = (lo + hi) / 2;
      const uint32_t probed = sequence.Get(mid);
      const int order = memcmp(incoming, keyOf(probed), width);
      if (order == 0) {
        outcome.outcome = ReplayedRecord::Outcome::kReplaces;
        outcome.replaced = probed;
        // The new number takes over the slot, so with 5 stored records, a second export of the
        // same key reports 5 as replaced, not the stored record.
        sequence.Set(mid, id);
        found = true;
        break;
      }
      if (order < 0) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    if (found) continue;

    // The insertion, as text; a key already there stops it.
    lo = 0;
    hi = sequence.size() - 1;
    // Stays 0 for an empty table. For B against A, C it becomes 1 after A and stays 1 after C, so
    // B goes between them.
    int64_t position = 0;
    bool present = false;
    while (lo <= hi) {
      const int64_t mid = (lo + hi) / 2;
      const int order = strncmp(incoming, keyOf(sequence.Get(mid)), width);
      if (order == 0) {
        present = true;
        break;
      }
      if (order < 0) {
        hi = mid - 1;
        position = mid;
      } else {
        lo = mid + 1;
        position = mid + 1;
      }
    }
    if (present) continue;  // kIgnored
    sequence.Insert(position, id);
    outcome.outcome = ReplayedRecord::Outcome::kNew;
  }
  replay.table = sequence.ToVector();
  return replay;
}
