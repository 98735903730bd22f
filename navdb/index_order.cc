// The in-memory replay of the one-at-a-time insertion. Steps:
//  1. Sort the entry numbers by (key, number) once; runs of equal keys become ranges
//     of the sorted array, each holding its entries in insertion order.
//  2. Replay the insertions in order, keeping per run how many of its entries are
//     present and, in a Fenwick tree over the runs, how many entries are present
//     with a smaller key. This gives (count, L, E) for each insertion, and from it
//     the offset within its run at which the entry went in.
//  3. Each run's offsets are a sequence of insert-at-position operations; replayed
//     backwards, the last entry sits at its offset among all slots, the one before it
//     at its offset among the slots still free, and so on (a Fenwick "k-th free
//     slot"); the entries that were in the file before fill the slots left over.
// Memory: about 24 bytes per entry at the peak, besides the keys.

#include "navdb/index_order.h"

#include <algorithm>
#include <cstring>

#include "navdb/db_index_header.h"

namespace {

// Runs up to this size are resolved by moving entries in a small array, which beats
// the tree for the short runs of equal keys that most indexes have.
constexpr uint32_t kSmallRun = 48;

// Counts over 0..n-1 with prefix sums and "k-th one" in O(log n).
class Fenwick {
 public:
  // All counts zero.
  explicit Fenwick(uint32_t n) : tree_(size_t{n} + 1, 0) {}
  // Counts taken from `counts`, in linear time.
  explicit Fenwick(const std::vector<uint32_t>& counts) : tree_(counts.size() + 1, 0) {
    const size_t n = counts.size();
    for (size_t i = 1; i <= n; ++i) {
      tree_[i] += counts[i - 1];
      const size_t parent = i + (i & (~i + 1));
      if (parent <= n) tree_[parent] += tree_[i];
    }
  }
  // Every count one, in linear time.
  static Fenwick AllOnes(uint32_t n) {
    Fenwick f(n);
    for (size_t i = 1; i <= n; ++i) f.tree_[i] = static_cast<uint32_t>(i & (~i + 1));
    return f;
  }

  void Add(uint32_t index, int32_t delta) {
    const size_t n = tree_.size() - 1;
    for (size_t i = size_t{index} + 1; i <= n; i += i & (~i + 1)) {
      tree_[i] += static_cast<uint32_t>(delta);
    }
  }
  // Sum of the counts of 0..index-1.
  uint32_t Prefix(uint32_t index) const {
    uint32_t sum = 0;
    for (size_t i = index; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The index whose count is one and before which exactly k counts stand.
  // REQUIRES: counts are 0 or 1 and more than k of them are one.
  uint32_t FindKth(uint32_t k) const {
    const size_t n = tree_.size() - 1;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    size_t pos = 0;
    uint32_t remaining = k + 1;
    for (; step > 0; step /= 2) {
      if (pos + step <= n && tree_[pos + step] < remaining) {
        pos += step;
        remaining -= tree_[pos];
      }
    }
    return static_cast<uint32_t>(pos);
  }

 private:
  std::vector<uint32_t> tree_;  // 1-based
};

// The first eight key bytes with their sign bits flipped, big-endian: comparing two
// prefixes as integers compares those bytes as signed values.
uint64_t KeyPrefix(const uint8_t* key, int width) {
  uint64_t prefix = 0;
  const int n = width < 8 ? width : 8;
  for (int i = 0; i < n; ++i)
    prefix |= uint64_t{static_cast<uint8_t>(key[i] ^ 0x80)} << (56 - 8 * i);
  return prefix;
}

struct SortItem {
  uint64_t prefix;
  uint32_t number;
};

// Puts the run's entries into their final order in place. `numbers` holds the run in
// insertion order, the entries already in the file first (`kept` of them); offsets[n]
// is the offset at which entry n went into its run.
void ResolveRun(uint32_t* numbers, uint32_t size, uint32_t kept,
                const std::vector<uint32_t>& offsets, uint32_t existing,
                std::vector<uint32_t>* scratch) {
  if (size <= kSmallRun) {
    uint32_t run[kSmallRun];
    uint32_t length = kept;
    memcpy(run, numbers, sizeof(uint32_t) * kept);
    for (uint32_t k = kept; k < size; ++k) {
      const uint32_t at = offsets[numbers[k] - existing];
      memmove(run + at + 1, run + at, sizeof(uint32_t) * (length - at));
      run[at] = numbers[k];
      ++length;
    }
    memcpy(numbers, run, sizeof(uint32_t) * size);
    return;
  }
  constexpr uint32_t kFree = UINT32_MAX;
  scratch->assign(size, kFree);
  Fenwick freeSlots = Fenwick::AllOnes(size);
  for (uint32_t k = size; k-- > kept;) {
    const uint32_t slot = freeSlots.FindKth(offsets[numbers[k] - existing]);
    freeSlots.Add(slot, -1);
    (*scratch)[slot] = numbers[k];
  }
  uint32_t next = 0;
  for (uint32_t& slot : *scratch) {
    if (slot == kFree) slot = numbers[next++];
  }
  memcpy(numbers, scratch->data(), sizeof(uint32_t) * size);
}

}  // namespace

int64_t EqualRunOffset(int64_t count, int64_t less, int64_t equal) {
  int64_t lo = 0;
  int64_t hi = count - 1;
  int64_t pos = 0;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    if (mid < less) {  // the probed key is smaller
      lo = mid + 1;
      pos = mid + 1;
    } else if (mid >= less + equal) {  // the probed key is greater
      hi = mid - 1;
      pos = mid;
    } else {
      pos = mid;
      break;
    }
  }
  return pos - less;
}

bool KeysAscending(const uint8_t* keys, int width, uint32_t count) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  for (uint32_t i = 1; i < count; ++i) {
    if (CompareIndexKeys(keys + (i - 1) * w, keys + i * w, width) > 0) return false;
  }
  return true;
}

std::vector<uint32_t> IndexInsertionOrder(const uint8_t* keys, int width, uint32_t existing,
                                          uint32_t total) {
  if (existing > 0 && !KeysAscending(keys, width, existing)) {
    return SimulatedIndexInsertionOrder(keys, width, existing, total);
  }
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  std::vector<uint32_t> order(total);
  std::vector<uint32_t> runOf(total);  // run of each entry; later its offset in the run
  std::vector<uint32_t> runStart;      // first sorted position of each run, then total
  {
    std::vector<SortItem> items(total);
    for (uint32_t n = 0; n < total; ++n) items[n] = {KeyPrefix(keys + n * w, width), n};
    auto restOf = [&](uint32_t n) { return keys + n * w + 8; };
    std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      if (width > 8) {
        const int c = CompareIndexKeys(restOf(a.number), restOf(b.number), width - 8);
        if (c != 0) return c < 0;
      }
      return a.number < b.number;
    });
    for (uint32_t p = 0; p < total; ++p) {
      const SortItem& item = items[p];
      const bool newRun =
          p == 0 || item.prefix != items[p - 1].prefix ||
          (width > 8 &&
           CompareIndexKeys(restOf(item.number), restOf(items[p - 1].number), width - 8) != 0);
      if (newRun) runStart.push_back(p);
      order[p] = item.number;
      runOf[item.number] = static_cast<uint32_t>(runStart.size() - 1);
    }
  }
  const uint32_t runs = static_cast<uint32_t>(runStart.size());
  runStart.push_back(total);

  // Only an insertion into a run that already holds two entries needs L: with one
  // equal entry present the search can only land on it.
  uint32_t longestRun = 0;
  for (uint32_t r = 0; r < runs; ++r)
    longestRun = std::max(longestRun, runStart[r + 1] - runStart[r]);
  {
    std::vector<uint32_t> present(runs, 0);
    for (uint32_t n = 0; n < existing; ++n) ++present[runOf[n]];
    Fenwick smaller = longestRun >= 3 ? Fenwick(present) : Fenwick(0);
    for (uint32_t n = existing; n < total; ++n) {
      const uint32_t r = runOf[n];
      const uint32_t equal = present[r];
      uint32_t offset = 0;
      if (equal >= 2) offset = static_cast<uint32_t>(EqualRunOffset(n, smaller.Prefix(r), equal));
      present[r] = equal + 1;
      if (longestRun >= 3) smaller.Add(r, 1);
      runOf[n - existing] = offset;  // entries before n are done with their run number
    }
  }
  runOf.resize(total - existing);
  const std::vector<uint32_t>& offsets = runOf;

  std::vector<uint32_t> scratch;
  for (uint32_t r = 0; r < runs; ++r) {
    const uint32_t start = runStart[r];
    const uint32_t size = runStart[r + 1] - start;
    if (size < 2) continue;
    uint32_t kept = 0;
    while (kept < size && order[start + kept] < existing) ++kept;
    ResolveRun(order.data() + start, size, kept, offsets, existing, &scratch);
  }
  return order;
}

std::vector<uint32_t> SimulatedIndexInsertionOrder(const uint8_t* keys, int width,
                                                   uint32_t existing, uint32_t total) {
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
