// The sort's order is observable (it is not stable), so it must be exactly that of
// the recursive Hoare quicksort: sort low..p recursively, then go on with p + 1. The
// literal recursive procedure below is the oracle, for the final order and for the
// sequence of swaps the filter sees, on random inputs and on an input that drives
// the recursion as deep as the item count.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dlist.h"
#include "tests/foundation/allocation_failure.h"

using namespace teskar;

namespace {

struct Keyed {
  int key;
};

// Orders by key and records every swap the sort announces.
class RecordingFilter : public DListFilter {
 public:
  int Compare(void* a, void* b) override {
    const int x = static_cast<Keyed*>(a)->key;
    const int y = static_cast<Keyed*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  void OnSwap(DListBase* list, uint16_t i, uint16_t j) override { swaps.emplace_back(i, j); }
  std::vector<std::pair<int, int>> swaps;
};

// The procedure as written, on a vector with slot 0 unused.
class ReferenceSort {
 public:
  ReferenceSort(std::vector<Keyed*> items, RecordingFilter* filter)
      : items_(std::move(items)), filter_(filter) {
    items_.insert(items_.begin(), nullptr);
  }
  void Run() { Range(1, static_cast<int>(items_.size()) - 1); }
  std::vector<Keyed*> Result() const {
    return std::vector<Keyed*>(items_.begin() + 1, items_.end());
  }

 private:
  void Range(int low, int high) {
    while (low < high) {
      const int p = Partition(low, high);
      Range(low, p);
      low = p + 1;
    }
  }
  int Partition(int low, int high) {
    Keyed* pivot = items_[(low + high) / 2];
    int i = low - 1;
    int j = high + 1;
    for (;;) {
      do {
        --j;
      } while (filter_->Compare(items_[j], pivot) == 1);
      do {
        ++i;
      } while (filter_->Compare(items_[i], pivot) == -1);
      if (i >= j) return j;
      filter_->OnSwap(nullptr, static_cast<uint16_t>(i), static_cast<uint16_t>(j));
      std::swap(items_[i], items_[j]);
    }
  }

  std::vector<Keyed*> items_;
  RecordingFilter* filter_;
};

// Keys for which every partition splits off only the last item: the largest key
// sits in the middle, and after it is swapped to the end the rest is the same shape.
std::vector<int> DeepestKeys(int n) {
  std::vector<int> keys(1, 1);  // keys[k - 1] is position k
  for (int size = 2; size <= n; ++size) {
    const int middle = (1 + size) / 2;
    keys.push_back(keys[middle - 1]);
    keys[middle - 1] = size;
  }
  return keys;
}

void ExpectSameAsReference(const std::vector<int>& keys, const std::string& what,
                           bool withoutMemory = false) {
  std::vector<Keyed> storage(keys.size());
  std::vector<Keyed*> items;
  DList<Keyed> list(true);
  for (size_t k = 0; k < keys.size(); ++k) {
    storage[k].key = keys[k];
    items.push_back(&storage[k]);
    ASSERT_TRUE(list.Append(&storage[k]));
  }
  RecordingFilter expected;
  ReferenceSort reference(items, &expected);
  reference.Run();

  RecordingFilter actual;
  list.SetFilter(&actual);
  if (withoutMemory) {
    testing_alloc::NoMemory noMemory;
    list.Sort();
  } else {
    list.Sort();
  }
  std::vector<Keyed*> sorted;
  for (uint16_t p = 1; p <= list.Count(); ++p) sorted.push_back(list.At(p));
  EXPECT_EQ(sorted, reference.Result()) << what;
  if (!withoutMemory) {
    EXPECT_EQ(actual.swaps, expected.swaps) << what;
  }
  EXPECT_TRUE(list.IsSorted()) << what;
}

TEST(DListSort, MatchesTheRecursiveProcedureOnRandomInputs) {
  const unsigned seed = 977;
  std::mt19937 random(seed);
  for (int round = 0; round < 200; ++round) {
    const int n = static_cast<int>(random() % 300);
    const int range = 1 + static_cast<int>(random() % (round % 2 == 0 ? 5 : 1000));
    std::vector<int> keys(static_cast<size_t>(n));
    for (int& key : keys) key = static_cast<int>(random() % static_cast<unsigned>(range));
    ExpectSameAsReference(keys, "seed " + std::to_string(seed) + " round " + std::to_string(round));
  }
}

TEST(DListSort, MatchesTheRecursiveProcedureOnShapedInputs) {
  struct Case {
    const char* name;
    std::vector<int> keys;
  } cases[] = {
      {"empty", {}},
      {"one", {4}},
      {"two descending", {2, 1}},
      {"all equal", std::vector<int>(100, 7)},
      {"ascending", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {"deepest recursion", DeepestKeys(3000)},
  };
  for (const Case& c : cases) ExpectSameAsReference(c.keys, c.name);
}

TEST(DListSort, DeepestInputSplitsOffOneItemPerPartition) {
  // The shape the stack-free sort is built for: each partition splits off one item.
  const std::vector<int> keys = DeepestKeys(200);
  std::vector<Keyed> storage(keys.size());
  DList<Keyed> list(true);
  for (size_t k = 0; k < keys.size(); ++k) {
    storage[k].key = keys[k];
    list.Append(&storage[k]);
  }
  RecordingFilter filter;
  list.SetFilter(&filter);
  for (uint16_t high = 200; high > 1; --high) EXPECT_EQ(list.Partition(1, high), high - 1);
}

TEST(DListSort, WithoutMemoryForItsStackStillGivesTheSameOrder) {
  std::mt19937 random(31);
  std::vector<int> keys(500);
  for (int& key : keys) key = static_cast<int>(random() % 50);
  ExpectSameAsReference(keys, "random", true);
  ExpectSameAsReference(DeepestKeys(1000), "deepest", true);
}

// A filter whose answers contradict themselves must not make the sort leave its
// slots or loop for ever.
class ContradictingFilter : public DListFilter {
 public:
  int Compare(void* a, void* b) override { return (++calls % 3 == 0) ? 1 : -1; }
  int calls = 0;
};

TEST(DListSort, InconsistentFilterStaysInsideTheList) {
  std::vector<Keyed> storage(300);
  DList<Keyed> list(true);
  for (Keyed& item : storage) list.Append(&item);
  ContradictingFilter filter;
  list.SetFilter(&filter);
  list.Sort();
  EXPECT_EQ(list.Count(), 300);
  std::vector<bool> seen(storage.size(), false);
  for (uint16_t p = 1; p <= list.Count(); ++p)
    seen[static_cast<size_t>(list.At(p) - &storage[0])] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 300);
}

}  // namespace
