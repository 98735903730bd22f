// Blocks of record numbers with a Fenwick tree over their sizes. A block that grows
// past twice the usual size is split in two and the tree rebuilt; that happens once
// per kBlock insertions into it, so the rebuild is cheap on average.

#include "navdb/record_sequence.h"

namespace teskar {

namespace {

constexpr size_t kBlock = 1024;

}  // namespace

RecordSequence::RecordSequence(uint32_t count) : size_(count) {
  for (uint32_t first = 0; first < count;) {
    // The last block takes the remainder: a count of 2500 gives blocks of 1024, 1024 and 452.
    // Since n never exceeds count - first, first cannot wrap past count.
    uint32_t n = count - first < kBlock ? count - first : static_cast<uint32_t>(kBlock);
    std::vector<uint32_t> block(n);
    for (uint32_t i = 0; i < n; ++i) block[i] = first + i;
    blocks_.push_back(std::move(block));
    first += n;
  }
  // A zero count still gets one empty block, because Insert appends to block blocks_.size() - 1.
  if (blocks_.empty()) blocks_.emplace_back();
  RebuildTree();
}

void RecordSequence::RebuildTree() {
  const size_t n = blocks_.size();
  tree_.assign(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    tree_[i] += static_cast<int64_t>(blocks_[i - 1].size());
    // Adds the lowest set bit of i: node 6 (110 in binary) passes its finished sum to node 8. A
    // parent's number is higher than its children's, so one pass suffices.
    size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree_[parent] += tree_[i];
  }
}

void RecordSequence::Locate(int64_t position, size_t* block, size_t* place) const {
  const size_t n = blocks_.size();
  size_t step = 1;
  while (step * 2 <= n) step *= 2;
  size_t at = 0;
  int64_t rest = position;
  for (; step > 0; step /= 2) {
    // With <=, a position just past a block's end becomes the next block's start. For sizes 1024,
    // 1024 and 452, position 1500 rejects node 2 (2048), takes node 1 (1024) and gives block 1,
    // place 476.
    if (at + step <= n && tree_[at + step] <= rest) {
      at += step;
      rest -= tree_[at];
    }
  }
  *block = at;
  *place = static_cast<size_t>(rest);
}

uint32_t RecordSequence::Get(int64_t position) const {
  size_t block, place;
  Locate(position, &block, &place);
  return blocks_[block][place];
}

void RecordSequence::Set(int64_t position, uint32_t value) {
  size_t block, place;
  Locate(position, &block, &place);
  blocks_[block][place] = value;
}

void RecordSequence::Insert(int64_t position, uint32_t value) {
  size_t block, place;
  // For position == size_ Locate would run past the last block, so appending is handled apart.
  if (position == size_) {
    block = blocks_.size() - 1;
    place = blocks_[block].size();
  } else {
    Locate(position, &block, &place);
  }
  std::vector<uint32_t>& target = blocks_[block];
  target.insert(target.begin() + static_cast<std::ptrdiff_t>(place), value);
  ++size_;
  if (target.size() > 2 * kBlock) {
    // 2049 numbers split into 1024 and 1025. The upper part is copied out first, since inserting
    // into blocks_ can invalidate target.
    std::vector<uint32_t> upper(target.begin() + kBlock, target.end());
    target.resize(kBlock);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
    RebuildTree();
    return;
  }
  // Only the nodes whose range covers this block grow: for block 4 of 8, nodes 5, 6 and 8.
  for (size_t i = block + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += 1;
}

std::vector<uint32_t> RecordSequence::ToVector() const {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(size_));
  for (const std::vector<uint32_t>& block : blocks_)
    out.insert(out.end(), block.begin(), block.end());
  return out;
}

}  // namespace teskar
