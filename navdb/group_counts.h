// Counts kept per group of equal keys while the layout replays the insertions
// (index_order.h): how many entries each group holds, and how many all groups
// before a given one hold. Both take a few steps per update and per query.

#ifndef NAVDB_GROUP_COUNTS_H_
#define NAVDB_GROUP_COUNTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace teskar {

// Counts over 0..n-1 with prefix sums and "k-th one" in O(log n).
class Fenwick {
 public:
  Fenwick() : tree_(1, 0) {}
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
  void SetAllOnes(uint32_t n) {
    tree_.resize(size_t{n} + 1);
    for (size_t i = 1; i <= n; ++i) tree_[i] = static_cast<uint32_t>(i & (~i + 1));
  }

  void Add(uint32_t index, uint32_t delta) {
    const size_t n = tree_.size() - 1;
    for (size_t i = size_t{index} + 1; i <= n; i += i & (~i + 1)) tree_[i] += delta;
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

// Entries present per group, and how many are present in all groups before a given
// one. The second count is kept in three tiers. The first holds the groups before
// it in its block of 32 groups, the second the blocks before its block in its
// section of 32 blocks. The third is a Fenwick tree over the sections before its
// section. A query reads one value per tier, none waiting on another. An update adds
// one to the tails of two fixed 32-wide rows, which compiles to a few vector
// additions, and walks a tree small enough to stay in cache.
class GroupCounts {
 public:
  // The counts `present` (one per group) in place, as adding each one would leave
  // them for every query; the rows past the last group are never read.
  explicit GroupCounts(const std::vector<uint32_t>& present)
      : GroupCounts(present.data(), present.size()) {}
  GroupCounts(const uint32_t* present, size_t groups)
      : count_(present, present + groups),
        inBlock_(Rounded(groups), 0),
        inSection_(Rounded(Rounded(groups) / kRow), 0) {
    std::vector<uint32_t> blockTotals(inBlock_.size() / kRow, 0);
    for (size_t g = 0; g < groups; ++g) {
      const size_t block = g / kRow;
      inBlock_[g] = blockTotals[block];
      blockTotals[block] += present[g];
    }
    std::vector<uint32_t> sectionTotals(inBlock_.size() / (kRow * kRow) + 1, 0);
    for (size_t b = 0; b < blockTotals.size(); ++b) {
      const size_t section = b / kRow;
      inSection_[b] = sectionTotals[section];
      sectionTotals[section] += blockTotals[b];
    }
    sections_ = Fenwick(sectionTotals);
  }

  uint32_t Count(uint32_t group) const { return count_[group]; }
  uint32_t Before(uint32_t group) const {
    return inBlock_[group] + inSection_[group / kRow] + sections_.Prefix(group / (kRow * kRow));
  }
  void Add(uint32_t group) {
    ++count_[group];
    AddToTail(inBlock_.data() + group / kRow * kRow, group % kRow);
    const uint32_t block = group / kRow;
    AddToTail(inSection_.data() + block / kRow * kRow, block % kRow);
    sections_.Add(group / (kRow * kRow), 1);
  }

 private:
  static constexpr uint32_t kRow = 32;
  static size_t Rounded(size_t n) { return (n + kRow - 1) / kRow * kRow + kRow; }
  // One to every element of the row after `at`.
  static void AddToTail(uint32_t* row, uint32_t at) {
    for (uint32_t j = 0; j < kRow; ++j) row[j] += static_cast<uint32_t>(j > at);
  }

  std::vector<uint32_t> count_;
  std::vector<uint32_t> inBlock_;
  std::vector<uint32_t> inSection_;
  Fenwick sections_;
};

}  // namespace teskar

#endif  // NAVDB_GROUP_COUNTS_H_
