/*
 * Both functions return entry numbers in slot order, so results compare directly: one reads them
 * back from the library's layout, the other inserts entry by entry.
 */
#include "tests/navdb_index/index_order_oracle.h"

#include <cstddef>
#include <utility>

#include "navdb/db_index_header.h"
#include "navdb/index_order.h"

using namespace teskar;

std::vector<uint32_t> IndexInsertionOrder(const uint8_t* keys, int width, uint32_t existing,
                                          uint32_t total) {
  // Each payload is its entry's own number, so the returned payloads spell out the order.
  std::vector<int32_t> numbers(total);
  for (uint32_t n = 0; n < total; ++n) numbers[n] = static_cast<int32_t>(n);
  const IndexLayout layout = LayOutIndex(keys, width, existing, std::move(numbers));
  return std::vector<uint32_t>(layout.payload.begin(), layout.payload.end());
}

std::vector<uint32_t> SimulatedIndexInsertionOrder(const uint8_t* keys, int width,
                                                   uint32_t existing, uint32_t total) {
  // A negative width also gives stride 0, so all keys compare equal.
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  std::vector<uint32_t> order;
  order.reserve(total);
  for (uint32_t n = 0; n < existing; ++n) order.push_back(n);
  for (uint32_t n = existing; n < total; ++n) {
    const uint8_t* key = keys + n * w;
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(order.size()) - 1;
    int64_t pos = 0;
    while (lo <= hi) {
      const int64_t mid = (lo + hi) / 2;
      const int c = CompareIndexKeys(key, keys + order[static_cast<size_t>(mid)] * w, width);
      // The first equal key probed ends the search, even mid-group: for 2 1 0, mid is 1, so entry
      // 3 gives 2 3 1 0.
      if (c == 0) {
        pos = mid;
        break;
      }
      if (c < 0) {
        hi = mid - 1;
        pos = mid;
      } else {
        lo = mid + 1;
        pos = mid + 1;
      }
    }
    order.insert(order.begin() + pos, n);
  }
  return order;
}
