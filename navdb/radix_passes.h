// The passes of an LSD radix sort over the bytes of keys. A survey of the keys notes
// which byte values occur at each byte position; positions where every key has the
// same byte tell no keys apart and get no pass, and positions with few values share
// one pass, as long as the product of their numbers of values stays within a
// bucket limit. Each sort reads the bytes from its own packing of the keys; the plan
// gives, per position it covers, the part each byte value adds to an entry's bucket.

#ifndef NAVDB_RADIX_PASSES_H_
#define NAVDB_RADIX_PASSES_H_

#include <cstdint>
#include <vector>

namespace teskar {

// The most byte positions a plan covers.
constexpr int kMostRadixPositions = 16;

// One stable counting pass: an entry's bucket is the sum of rank[k][byte at
// position[k]] over the positions it covers. Buckets order as the bytes do, the
// first position covered deciding last.
struct RadixPass {
  int position[kMostRadixPositions];          // byte positions, 0 a key's first
  const uint16_t* rank[kMostRadixPositions];  // by byte value
  int positions = 0;
  uint32_t buckets = 1;
};

// The passes, to be run in order (last byte position first), for keys of
// `positions` byte positions, from `seen`: 256 flags per position, nonzero where
// some key has that value there. Values order as unsigned bytes; a caller that
// orders otherwise flips the bytes it surveys and reads. The rank tables are kept
// in `ranks`, which must outlive the passes.
// REQUIRES: 0 <= positions <= kMostRadixPositions; maxBuckets >= 256.
std::vector<RadixPass> PlanRadixPasses(const uint8_t* seen, int positions, uint32_t maxBuckets,
                                       std::vector<uint16_t>* ranks);

}  // namespace teskar

#endif  // NAVDB_RADIX_PASSES_H_
