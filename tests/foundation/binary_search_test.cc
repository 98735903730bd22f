// The one binary search of the stored procedures: the positions it probes, where it
// stops among equal keys, and where it puts a key that is not there.

#include "foundation/binary_search.h"

#include <gtest/gtest.h>

#include <vector>

using namespace teskar;

namespace {

// Searches `keys` for `sought`, noting every probed position.
SearchResult Search(const std::vector<int>& keys, int sought, std::vector<int64_t>* probes) {
  return BinarySearch(static_cast<int64_t>(keys.size()), [&](int64_t mid) {
    probes->push_back(mid);
    const int probed = keys[static_cast<size_t>(mid)];
    return sought < probed ? -1 : sought > probed ? 1 : 0;
  });
}

TEST(BinarySearch, ProbesRoundDownAndStopAtTheFirstEqualKeyMet) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    int sought;
    bool found;
    int64_t position;
    std::vector<int64_t> probes;
  } cases[] = {
      {"empty: nothing probed, inserted at 0", {}, 5, false, 0, {}},
      {"one equal key", {5}, 5, true, 0, {0}},
      {"before everything", {2, 4, 6, 8}, 1, false, 0, {1, 0}},
      {"after everything", {2, 4, 6, 8}, 9, false, 4, {1, 2, 3}},
      {"between two keys", {2, 4, 6, 8}, 5, false, 2, {1, 2}},
      // Of a group of equal keys the one probed first is found, not the group's first.
      {"inside a group of equal keys", {1, 3, 3, 3, 3, 3, 9}, 3, true, 3, {3}},
      {"a group met on the second probe", {3, 3, 3, 5, 6, 7, 8, 9}, 3, true, 1, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> probes;
    const SearchResult result = Search(c.keys, c.sought, &probes);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.position, c.position);
    EXPECT_EQ(probes, c.probes);
  }
}

TEST(BinarySearch, MissingKeyGoesWhereItKeepsTheOrder) {
  const std::vector<int> keys = {10, 20, 30, 40, 50, 60, 70};
  for (int sought = 5; sought <= 75; sought += 10) {
    std::vector<int64_t> probes;
    const SearchResult result = Search(keys, sought, &probes);
    EXPECT_FALSE(result.found);
    EXPECT_EQ(result.position, (sought - 5) / 10) << sought;
  }
}

}  // namespace
