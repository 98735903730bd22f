// The bookkeeping of a cache of large memory blocks, kept once freed so that a later
// request of the same size class takes the same pages again instead of fresh ones. It
// holds no lock and makes no system call: the heap that uses it (platform/win32/
// memory.cc) does both. Its one promise: the blocks in use and the blocks kept
// together never pass the most that was ever in use at once, so the cache costs no
// memory beyond the run's peak.

#ifndef PLATFORM_BLOCK_CACHE_H_
#define PLATFORM_BLOCK_CACHE_H_

#include <cstddef>
#include <cstdint>

namespace teskar {

namespace platform {

// Blocks from 64 KiB to 2 GiB, in eight size classes per doubling: for
// 2^k < size <= 2^(k+1), the size rounded up to a multiple of 2^(k-3), at most an
// eighth more than asked for.
constexpr size_t kSmallestCachedBlock = size_t{64} << 10;
constexpr uint64_t kLargestCachedBlock = uint64_t{1} << 31;
constexpr int kBlockClasses = 8 * (31 - 16) + 1;

// REQUIRES: kSmallestCachedBlock <= size <= kLargestCachedBlock.
int BlockClassOf(uint64_t size);
// The size of the blocks of class `c`. REQUIRES: 0 <= c < kBlockClasses.
uint64_t BlockClassSize(int c);

class BlockCache {
 public:
  constexpr BlockCache() = default;

  // A request for a block of class `c`, counted as in use from now on. `block` is a
  // kept block of that class, or null: then the caller gives the blocks on the list
  // `release` back to the system (linked through their first word; null when none),
  // and makes a new block. Kept blocks are released only as far as the new block
  // would otherwise take what is held past the peak.
  struct Taken {
    void* block;
    void* release;
  };
  Taken Take(int c);
  // A new block of class `c` could not be made after Take(): no longer counted.
  void Unmade(int c);
  // A block of class `c` is no longer in use and is kept for a later Take().
  // REQUIRES: the block was counted in use; it is writable in its first word.
  void Keep(void* block, int c);
  // A block of class `c` is no longer in use and the caller gives it back itself.
  void Forget(int c);
  // Every kept block, linked through their first word (null when none); none is kept
  // any more. The caller gives them back to the system.
  void* TakeAll();

  // Bytes in use, kept, and the most in use at any one time so far.
  uint64_t InUse() const { return inUse_; }
  uint64_t Kept() const { return keptBytes_; }
  uint64_t Peak() const { return peak_; }

 private:
  void* kept_[kBlockClasses] = {};
  uint64_t inUse_ = 0;
  uint64_t keptBytes_ = 0;
  uint64_t peak_ = 0;
};

// The next block on a list of blocks linked through their first word.
inline void* NextBlock(void* block) { return *static_cast<void**>(block); }

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_BLOCK_CACHE_H_
