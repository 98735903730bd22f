// The binary search of the table engine's stored procedures. Tables and index files
// hold what records inserted one at a time by this search left, equal keys included,
// so every place that repeats such an insertion must probe exactly the same positions.
// It probes mid = (lo + hi) / 2, rounded down, and stops at the first equal key it
// meets, which need not be the first of a group of equal keys.

#ifndef FOUNDATION_BINARY_SEARCH_H_
#define FOUNDATION_BINARY_SEARCH_H_

#include <cstdint>

namespace teskar {

struct SearchResult {
  bool found;        // a probed position compared equal
  int64_t position;  // that position; else where the sought key would be inserted
};

// Searches the positions 0 .. count - 1 of a sequence in ascending order.
// `compare(mid)` orders the sought key against the one at `mid`: below 0 when the
// sought key comes first, 0 when equal, above 0 when it comes after. The narrowing is
// written as selects: the probes' outcomes follow no pattern a branch predictor could
// learn. A compare that must give up (a failed read) may return 0 and let its caller
// tell that apart.
template <typename Compare>
inline SearchResult BinarySearch(int64_t count, Compare&& compare) {
  int64_t lo = 0;
  int64_t hi = count - 1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) >> 1;  // lo and hi stay at 0 or above: rounds down
    const int order = compare(mid);
    if (order == 0) return {true, mid};
    lo = order > 0 ? mid + 1 : lo;
    hi = order < 0 ? mid - 1 : hi;
  }
  return {false, lo};
}

}  // namespace teskar

#endif  // FOUNDATION_BINARY_SEARCH_H_
