// The order in which an index file's entries stand after they were inserted one at a
// time into the sorted file on disk, computed in memory in O(n log n).
//
// The on-disk insertion binary-searches the entries already present (mid = (lo + hi)
// / 2, rounded down) and puts the new entry at the probed position when it meets an
// equal key, in front of that entry; so equal keys end up in an order that depends on
// the whole history of the file. Because the file stays sorted, the comparison with
// the entry at `mid` depends only on how many entries have a smaller key (L) and how
// many an equal one (E): the position within the run of equal keys follows from
// (count, L, E) alone, and the runs can be resolved separately.
//
// Keys are `width` bytes each, stored back to back, and compare as CompareIndexKeys.

#ifndef NAVDB_INDEX_ORDER_H_
#define NAVDB_INDEX_ORDER_H_

#include <cstdint>
#include <vector>

// The offset within its run of equal keys at which the insertion puts a new entry,
// given the entries present (`count`), those with a smaller key (`less`) and those
// with an equal key (`equal`): 0 when `equal` is 0, else in 0..equal - 1.
// REQUIRES: 0 <= less, 0 <= equal, less + equal <= count.
int64_t EqualRunOffset(int64_t count, int64_t less, int64_t equal);

// True when the `count` keys at `keys` are in ascending (non-decreasing) order.
bool KeysAscending(const uint8_t* keys, int width, uint32_t count);

// The final order of `total` keys of which the first `existing` are the entries of
// the file as it stands (in file order) and the others are inserted one at a time,
// in order: element p of the result is the number of the key at position p. When
// the existing keys are not in order the insertion is simulated on an array, which
// gives the same result with quadratic moves.
std::vector<uint32_t> IndexInsertionOrder(const uint8_t* keys, int width, uint32_t existing,
                                          uint32_t total);

// The array simulation itself, exposed for tests: the binary search with real
// comparisons, one insertion after the other.
std::vector<uint32_t> SimulatedIndexInsertionOrder(const uint8_t* keys, int width,
                                                   uint32_t existing, uint32_t total);

#endif  // NAVDB_INDEX_ORDER_H_
