// The sort of an index's keys that the layout (index_order.h) starts from: the
// entry numbers ordered by (key, number), so that the groups of equal keys become
// ranges of slots, each holding its entries in insertion order. Keys compare as
// CompareIndexKeys (db_index_header.h).

#ifndef NAVDB_KEY_SORT_H_
#define NAVDB_KEY_SORT_H_

#include <cstdint>
#include <vector>

#include "navdb/trimmed_keys.h"

namespace teskar {

struct SortedKeys {
  std::vector<uint32_t> number;      // entry numbers by (key, number)
  std::vector<uint32_t> groupStart;  // first slot of each group of equal keys
};

// Sorts the `total` keys of `width` bytes at `keys`. An LSD radix sort on their first
// eight bytes, which packs byte positions with few distinct values into one pass,
// and a comparison sort only among entries whose first eight bytes agree but whose
// keys differ.
SortedKeys SortByKey(const uint8_t* keys, int width, uint32_t total);

// The same sort of `total` keys held trimmed.
SortedKeys SortByKey(const TrimmedKeys& keys, uint32_t total);

}  // namespace teskar

#endif  // NAVDB_KEY_SORT_H_
