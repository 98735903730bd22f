// The cache of large blocks the Windows heap keeps (platform/block_cache.h). The
// faults it hunts: a size class smaller than its request (a write past the block), a
// kept block handed out twice or lost, and a cache that holds more than the run ever
// had in use at once (a peak of memory the cache alone made).

#include "platform/block_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

using namespace teskar;
using platform::BlockCache;
using platform::BlockClassOf;
using platform::BlockClassSize;
using platform::kBlockClasses;
using platform::kLargestCachedBlock;
using platform::kSmallestCachedBlock;

namespace {

TEST(BlockCache, EveryClassHoldsItsRequestsWithinAnEighthMore) {
  struct Case {
    const char* name;
    uint64_t size;
    uint64_t classSize;
  } cases[] = {
      {"smallest", kSmallestCachedBlock, kSmallestCachedBlock},
      {"one past a doubling", kSmallestCachedBlock + 1, 72 << 10},
      {"a class's own size", 72 << 10, 72 << 10},
      {"a stream piece", 256 << 10, 256 << 10},
      {"just under a piece", (256 << 10) - 16, 256 << 10},
      {"largest", kLargestCachedBlock, kLargestCachedBlock},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockClassSize(BlockClassOf(c.size)), c.classSize) << c.name;
  }
  EXPECT_EQ(BlockClassOf(kSmallestCachedBlock), 0);
  EXPECT_EQ(BlockClassOf(kLargestCachedBlock), kBlockClasses - 1);
  // Every size, across the whole range: its class holds it, and the class below
  // would not.
  std::mt19937_64 random(27);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t size =
        kSmallestCachedBlock + random() % (kLargestCachedBlock - kSmallestCachedBlock + 1);
    const int c = BlockClassOf(size);
    ASSERT_GE(BlockClassSize(c), size) << size;
    ASSERT_LE(BlockClassSize(c) - size, size / 8) << size;
    if (c > 0) {
      ASSERT_LT(BlockClassSize(c - 1), size) << size;
    }
  }
}

// Blocks stand in for memory: the cache writes only their first word.
struct FakeBlock {
  void* link;
};

std::vector<void*> ListOf(void* list) {
  std::vector<void*> blocks;
  for (; list != nullptr; list = platform::NextBlock(list)) blocks.push_back(list);
  return blocks;
}

TEST(BlockCache, AKeptBlockServesTheNextRequestOfItsClass) {
  BlockCache cache;
  FakeBlock a;
  const int c = BlockClassOf(256 << 10);
  BlockCache::Taken first = cache.Take(c);
  EXPECT_EQ(first.block, nullptr);  // nothing kept: a new block
  EXPECT_EQ(first.release, nullptr);
  cache.Keep(&a, c);
  EXPECT_EQ(cache.Kept(), BlockClassSize(c));
  EXPECT_EQ(cache.Take(c).block, &a);
  EXPECT_EQ(cache.Kept(), 0u);
  EXPECT_EQ(cache.InUse(), BlockClassSize(c));
}

TEST(BlockCache, ANewBlockReleasesKeptOnesOnlyPastThePeak) {
  BlockCache cache;
  FakeBlock small, large;
  const int s = BlockClassOf(256 << 10);
  const int l = BlockClassOf(4 << 20);
  // In use at once: two small blocks and a large one.
  cache.Take(s);
  cache.Take(s);
  cache.Take(l);
  const uint64_t peak = cache.Peak();
  EXPECT_EQ(peak, 2 * BlockClassSize(s) + BlockClassSize(l));
  cache.Forget(s);  // given back to the system
  cache.Keep(&large, l);
  // A request of another class that fits beside what is kept keeps it all.
  BlockCache::Taken fits = cache.Take(BlockClassOf(200 << 10));
  EXPECT_EQ(fits.block, nullptr);
  EXPECT_EQ(fits.release, nullptr);
  EXPECT_EQ(cache.Kept(), BlockClassSize(l));
  // One that does not fit releases the large block, and no more than it needs.
  cache.Keep(&small, s);
  BlockCache::Taken over = cache.Take(BlockClassOf(3 << 20));
  EXPECT_EQ(over.block, nullptr);
  EXPECT_EQ(ListOf(over.release), std::vector<void*>{&large});
  EXPECT_LE(cache.InUse() + cache.Kept(), cache.Peak());
  EXPECT_EQ(cache.Peak(), peak);
  EXPECT_EQ(cache.Take(s).block, &small);
  // Past the peak in use, nothing stays kept.
  FakeBlock spare;
  cache.Keep(&spare, s);
  BlockCache::Taken past = cache.Take(BlockClassOf(8 << 20));
  EXPECT_EQ(ListOf(past.release), std::vector<void*>{&spare});
  EXPECT_EQ(cache.Kept(), 0u);
  EXPECT_EQ(cache.Peak(), cache.InUse());
}

TEST(BlockCache, TakeAllEmptiesTheCache) {
  BlockCache cache;
  FakeBlock a, b;
  const int c1 = BlockClassOf(100 << 10);
  const int c2 = BlockClassOf(10 << 20);
  cache.Take(c1);
  cache.Take(c2);
  cache.Keep(&a, c1);
  cache.Keep(&b, c2);
  EXPECT_EQ(std::set<void*>({&a, &b}), [&] {
    std::vector<void*> all = ListOf(cache.TakeAll());
    return std::set<void*>(all.begin(), all.end());
  }());
  EXPECT_EQ(cache.Kept(), 0u);
  EXPECT_EQ(cache.Take(c1).block, nullptr);
}

// Random requests and frees of mixed sizes against a model of what is in use: no
// block is handed out twice or lost, and what is held never passes the peak in use.
TEST(BlockCache, HeldNeverPassesThePeakInUse) {
  const uint64_t sizes[] = {64 << 10, 250 << 10, 256 << 10, 1 << 20, 3 << 20, 4200000, 12 << 20};
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    BlockCache cache;
    std::vector<FakeBlock> storage(4000);
    size_t nextFresh = 0;
    std::map<void*, int> inUse;  // block -> class
    std::set<void*> kept;        // blocks the model knows are kept
    std::set<void*> gone;        // released blocks, never to come back
    uint64_t inUseBytes = 0;
    uint64_t peak = 0;
    for (int step = 0; step < 3000; ++step) {
      if (inUse.empty() || random() % 2 == 0) {
        const int c = BlockClassOf(sizes[random() % (sizeof sizes / sizeof sizes[0])]);
        BlockCache::Taken taken = cache.Take(c);
        for (void* released : ListOf(taken.release)) {
          ASSERT_EQ(kept.erase(released), 1u) << "seed " << seed << ": released a block not kept";
          gone.insert(released);
        }
        void* block = taken.block;
        if (block != nullptr) {
          ASSERT_EQ(kept.erase(block), 1u) << "seed " << seed << ": handed out a block not kept";
        } else {
          ASSERT_LT(nextFresh, storage.size());
          block = &storage[nextFresh++];
        }
        ASSERT_EQ(gone.count(block), 0u) << "seed " << seed;
        inUse[block] = c;
        inUseBytes += BlockClassSize(c);
        peak = std::max(peak, inUseBytes);
      } else {
        auto it = inUse.begin();
        std::advance(it, random() % inUse.size());
        inUseBytes -= BlockClassSize(it->second);
        if (random() % 8 == 0) {
          cache.Forget(it->second);
        } else {
          cache.Keep(it->first, it->second);
          kept.insert(it->first);
        }
        inUse.erase(it);
      }
      ASSERT_EQ(cache.InUse(), inUseBytes) << "seed " << seed;
      ASSERT_EQ(cache.Peak(), peak) << "seed " << seed;
      ASSERT_LE(cache.InUse() + cache.Kept(), peak) << "seed " << seed << " step " << step;
    }
  }
}

}  // namespace
