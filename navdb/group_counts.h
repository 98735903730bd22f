// Counts kept per group of equal keys while the layout replays the insertions
// (index_order.h): how many entries each group holds, and how many all groups
// before a given one hold. Both take a few steps per update and per query. And the
// free slots of a long group while its entries are put in their places.

#ifndef NAVDB_GROUP_COUNTS_H_
#define NAVDB_GROUP_COUNTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace teskar {

// Counts over 0..n-1 with prefix sums in O(log n).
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

 private:
  std::vector<uint32_t> tree_;  // 1-based
};

// Slots 0..n-1, each free or taken, and "take the k-th free slot" in a few short
// scans instead of a walk down a tree: one bit per slot, and counts of the free slots
// per 64, per 1024 and per 65536 slots. For groups of a few hundred thousand entries
// every table stays in the processor's caches and each scan reads it in order, where
// the steps of a tree's walk wait on each other.
class FreeSlots {
 public:
  // Every one of the `n` slots free.
  void SetAllFree(uint32_t n) {
    const size_t words = (size_t{n} + 63) / 64;
    bits_.assign(words, ~uint64_t{0});
    if (n % 64 != 0) bits_.back() = (uint64_t{1} << (n % 64)) - 1;
    inWord_.assign(words, 64);
    if (n % 64 != 0) inWord_.back() = static_cast<uint8_t>(n % 64);
    inBlock_.assign((words + kWordsPerBlock - 1) / kWordsPerBlock, 0);
    inSection_.assign((inBlock_.size() + kBlocksPerSection - 1) / kBlocksPerSection, 0);
    for (size_t w = 0; w < words; ++w) {
      inBlock_[w / kWordsPerBlock] += inWord_[w];
      inSection_[w / (kWordsPerBlock * kBlocksPerSection)] += inWord_[w];
    }
  }

  // Takes the free slot before which exactly k free slots stand, and returns it.
  // REQUIRES: more than k slots are free.
  uint32_t TakeKth(uint32_t k) {
    size_t section = 0;
    while (k >= inSection_[section]) k -= inSection_[section++];
    size_t block = section * kBlocksPerSection;
    while (k >= inBlock_[block]) k -= inBlock_[block++];
    size_t word = block * kWordsPerBlock;
    while (k >= inWord_[word]) k -= inWord_[word++];
    const uint64_t bits = bits_[word];
    uint32_t at = 0;  // the byte, then the bit
    for (;; at += 8) {
      const uint32_t inByte = ByteCount(static_cast<uint8_t>(bits >> at));
      if (k < inByte) break;
      k -= inByte;
    }
    for (;; ++at) {
      if ((bits >> at & 1) != 0 && k-- == 0) break;
    }
    bits_[word] = bits & ~(uint64_t{1} << at);
    --inWord_[word];
    --inBlock_[block];
    --inSection_[section];
    return static_cast<uint32_t>(word * 64 + at);
  }

 private:
  static constexpr size_t kWordsPerBlock = 16;
  static constexpr size_t kBlocksPerSection = 64;
  static uint32_t ByteCount(uint8_t b) {  // the set bits, without a branch
    uint32_t v = b;
    v = v - ((v >> 1) & 0x55);
    v = (v & 0x33) + ((v >> 2) & 0x33);
    return (v + (v >> 4)) & 0x0F;
  }

  std::vector<uint64_t> bits_;       // one bit per slot, set while it is free
  std::vector<uint8_t> inWord_;      // free slots per 64
  std::vector<uint16_t> inBlock_;    // per 1024
  std::vector<uint32_t> inSection_;  // per 65536
};

// Entries present per group, and how many are present in all groups before a given
// one. The second count is kept in three tiers. The first holds the groups before
// it in its block of 32 groups, the second the blocks before its block in its
// section of 32 blocks. The third holds the sections before its section: in one
// more row of 32 when there are no more sections than that (some 32,000 groups),
// else in a Fenwick tree. A query reads one value per tier, none waiting on another.
// An update adds one to the tails of fixed 32-wide rows, which compiles to a few
// vector additions. The tree's walk takes as many steps as bits are set in the
// section's number, and its mispredicted branches cost more than a third row's
// additions; beyond one row it stays, small enough to stay in cache.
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
    if (sectionTotals.size() <= kRow) {
      inAll_.assign(kRow, 0);
      for (size_t c = 1; c < sectionTotals.size(); ++c) {
        inAll_[c] = inAll_[c - 1] + sectionTotals[c - 1];
      }
    } else {
      sections_ = Fenwick(sectionTotals);
    }
  }

  uint32_t Count(uint32_t group) const { return count_[group]; }
  uint32_t Before(uint32_t group) const {
    const uint32_t section = group / (kRow * kRow);
    return inBlock_[group] + inSection_[group / kRow] +
           (inAll_.empty() ? sections_.Prefix(section) : inAll_[section]);
  }
  void Add(uint32_t group) {
    ++count_[group];
    AddToTail(inBlock_.data() + group / kRow * kRow, group % kRow);
    const uint32_t block = group / kRow;
    AddToTail(inSection_.data() + block / kRow * kRow, block % kRow);
    const uint32_t section = group / (kRow * kRow);
    if (inAll_.empty()) {
      sections_.Add(section, 1);
    } else {
      AddToTail(inAll_.data(), section);
    }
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
  std::vector<uint32_t> inAll_;  // per section, when they fit in one row
  Fenwick sections_;             // else
};

}  // namespace teskar

#endif  // NAVDB_GROUP_COUNTS_H_
