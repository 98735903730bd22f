// The order in which an index file's entries stand after they were inserted one at a
// time into the sorted file on disk, computed in memory in O(n log n).
//
// The on-disk insertion binary-searches the entries already present (mid = (lo + hi)
// / 2, rounded down). When it meets an equal key, it puts the new entry at the probed
// position, in front of that entry. So equal keys end up in an order that depends on
// the whole history of the file. Because the file stays sorted, the comparison with
// the entry at `mid` depends only on how many entries have a smaller key (L) and how
// many an equal one (E). The position within the group of equal keys follows from
// (count, L, E) alone, and the groups can be resolved separately.
//
// Keys are `width` bytes each, stored back to back, and compare as CompareIndexKeys.

#ifndef NAVDB_INDEX_ORDER_H_
#define NAVDB_INDEX_ORDER_H_

#include <cstdint>
#include <vector>

#include "navdb/trimmed_keys.h"

namespace teskar {

// True when the `count` keys at `keys` are in ascending (non-decreasing) order.
bool KeysAscending(const uint8_t* keys, int width, uint32_t count);

// The file an insertion leaves, as groups of equal keys. The entries of group r fill
// the slots groupStart[r] .. groupStart[r + 1] - 1; groupStart ends with the entry
// count. All of them carry the key of entry groupKey[r], or of entry r when groupKey
// is empty (every entry a group of its own, in key order). payload[s] is the
// payload of the entry in slot s. Groups are in key order, except when the entries
// already in the file were out of order: then every slot is a group of its own.
struct IndexLayout {
  std::vector<uint32_t> groupStart;
  std::vector<uint32_t> groupKey;
  std::vector<int32_t> payload;
};

// Lays out `payload.size()` entries: entry n has key n of `keys` and payload[n].
// The first `existing` are the entries of the file as it stands (in file order), the
// others are inserted one at a time, in order. Costs O(n log n) and about 28 bytes
// per entry at the peak when the existing entries are in key order, as they always
// are in a file the builders made. Else the insertion is simulated on an array, with
// quadratic moves.
// `codes`, when not null, gives each entry a number below 65536 that orders and
// equates entries exactly as their keys do; the keys are then not compared at all
// (the existing entries, if any, must be in key order).
IndexLayout LayOutIndex(const uint8_t* keys, int width, uint32_t existing,
                        std::vector<int32_t> payload, const uint16_t* codes = nullptr);

// The same layout of an index made afresh (no entries of its own) whose keys are
// held trimmed: entry n has key n of `keys` and payload[n].
// REQUIRES: keys.width <= kMostTrimmedWidth.
IndexLayout LayOutIndex(const TrimmedKeys& keys, std::vector<int32_t> payload);

// For tests: true lays out with the portable form of the replay even where the
// processor has wider vectors; false gives the processor's choice back.
void SetPortableLayoutForTests(bool portable);

}  // namespace teskar

#endif  // NAVDB_INDEX_ORDER_H_
