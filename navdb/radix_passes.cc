// Planning an LSD radix sort's passes from a survey of the key bytes.

#include "navdb/radix_passes.h"

#include <cstddef>

namespace teskar {

std::vector<RadixPass> PlanRadixPasses(const uint8_t* seen, int positions, uint32_t maxBuckets,
                                       std::vector<uint16_t>* ranks) {
  // Sized once, before any pass keeps a pointer into it; growing it later could leave those
  // pointers dangling.
  ranks->assign(static_cast<size_t>(positions) * 256, 0);
  std::vector<RadixPass> passes;
  for (int p = positions - 1; p >= 0; --p) {
    const uint8_t* values = seen + static_cast<size_t>(p) * 256;
    uint32_t distinct = 0;
    for (int v = 0; v < 256; ++v) distinct += values[v] != 0 ? 1 : 0;
    if (distinct < 2) continue;
    if (passes.empty() || passes.back().buckets * distinct > maxBuckets) passes.emplace_back();
    RadixPass& pass = passes.back();
    uint16_t* rank = ranks->data() + static_cast<size_t>(p) * 256;
    uint32_t r = 0;
    for (int v = 0; v < 256; ++v) {
      // Say the pass already has 3 buckets and this position has values 5 and 9: they get ranks 0
      // and 3, so the sums run from 0 to 5 and this position outweighs those covered before it.
      if (values[v] != 0) rank[v] = static_cast<uint16_t>(r++ * pass.buckets);
    }
    pass.position[pass.positions] = p;
    pass.rank[pass.positions] = rank;
    ++pass.positions;
    pass.buckets *= distinct;
  }
  return passes;
}

}  // namespace teskar
