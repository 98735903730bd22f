// The size classes and the accounting of kept blocks. Every count is of class sizes,
// the bytes the system is asked for.

#include "platform/block_cache.h"

namespace teskar {

namespace platform {

int BlockClassOf(uint64_t size) {
  const uint64_t m = size - 1;
  int k = 15;  // the highest bit of m: m >= 2^16 - 1
  while (k < 63 && (m >> (k + 1)) != 0) ++k;
  const int sub = static_cast<int>((m >> (k - 3)) & 7);
  return (k - 15) * 8 + sub - 7;  // 64 KiB itself is class 0
}

uint64_t BlockClassSize(int c) {
  const int k = (c + 7) / 8 + 15;
  const int sub = (c + 7) % 8;
  return static_cast<uint64_t>(8 + sub + 1) << (k - 3);
}

BlockCache::Taken BlockCache::Take(int c) {
  const uint64_t size = BlockClassSize(c);
  Taken taken{kept_[c], nullptr};
  if (taken.block != nullptr) {
    kept_[c] = NextBlock(taken.block);
    keptBytes_ -= size;
    inUse_ += size;
    return taken;
  }
  // A new block: held stays within the peak, or nothing is kept any more. The largest
  // kept blocks go first, the fewest calls for the bytes.
  for (int k = kBlockClasses - 1; k >= 0 && keptBytes_ > 0 && inUse_ + keptBytes_ + size > peak_;
       --k) {
    const uint64_t kSize = BlockClassSize(k);
    while (kept_[k] != nullptr && inUse_ + keptBytes_ + size > peak_) {
      void* block = kept_[k];
      kept_[k] = NextBlock(block);
      *static_cast<void**>(block) = taken.release;
      taken.release = block;
      keptBytes_ -= kSize;
    }
  }
  inUse_ += size;
  if (inUse_ > peak_) peak_ = inUse_;
  return taken;
}

void BlockCache::Unmade(int c) { inUse_ -= BlockClassSize(c); }

void BlockCache::Keep(void* block, int c) {
  const uint64_t size = BlockClassSize(c);
  *static_cast<void**>(block) = kept_[c];
  kept_[c] = block;
  inUse_ -= size;
  keptBytes_ += size;
}

void BlockCache::Forget(int c) { inUse_ -= BlockClassSize(c); }

void* BlockCache::TakeAll() {
  void* all = nullptr;
  for (int c = 0; c < kBlockClasses; ++c) {
    while (kept_[c] != nullptr) {
      void* block = kept_[c];
      kept_[c] = NextBlock(block);
      *static_cast<void**>(block) = all;
      all = block;
    }
  }
  keptBytes_ = 0;
  return all;
}

}  // namespace platform

}  // namespace teskar
