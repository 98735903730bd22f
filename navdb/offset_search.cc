// The kernels step 32 searches at once with selects on whole lanes, which the
// compiler turns into vector operations of the width each form is built for.

#include "navdb/offset_search.h"

#include "foundation/cpu_features.h"

namespace teskar {

namespace {

// Up to `steps` steps of every lane, fewer once no lane is live. The steps are
// selects on whole lanes, so the compiler turns each into a few vector operations of
// whatever width the instance below is built for.
#if defined(__GNUC__)
#define NAVDB_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define NAVDB_ALWAYS_INLINE inline
#endif
NAVDB_ALWAYS_INLINE void StepLanes(SearchLanes* l, int steps) {
  for (int step = 0; step < steps; ++step) {
    uint32_t any = 0;
    for (int k = 0; k < kLanes; ++k) {
      const uint32_t mid = (l->lo[k] + l->hi[k]) >> 1;
      const uint32_t right = 0u - static_cast<uint32_t>(mid < l->less[k]);
      const uint32_t left = 0u - static_cast<uint32_t>(mid >= l->end[k]);
      const uint32_t hit = l->live[k] & ~right & ~left;
      l->pos[k] = (l->pos[k] & ~hit) | (mid & hit);
      const uint32_t live = l->live[k] & ~hit;
      l->live[k] = live;
      l->lo[k] += (mid + 1 - l->lo[k]) & live & right;
      l->hi[k] += (mid - 1 - l->hi[k]) & live & left;
      any |= live;
    }
    if (any == 0) return;
  }
}

void StepLanesPortable(SearchLanes* l, int steps) { StepLanes(l, steps); }
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define NAVDB_WIDE_LANES 1
__attribute__((target("avx2"))) void StepLanesAvx2(SearchLanes* l, int steps) {
  StepLanes(l, steps);
}
__attribute__((target("avx512f,prefer-vector-width=512"))) void StepLanesAvx512(SearchLanes* l,
                                                                                int steps) {
  StepLanes(l, steps);
}
#endif

StepKernel ChooseStepKernel() {
#if defined(NAVDB_WIDE_LANES)
  const CpuFeatures& cpu = TheCpuFeatures();
  if (cpu.avx512f) return StepLanesAvx512;
  if (cpu.avx2) return StepLanesAvx2;
#endif
  return StepLanesPortable;
}

// Chosen once: batches on several threads share the choice.
StepKernel StepKernelOfThisProcessor() {
  static const StepKernel kernel = ChooseStepKernel();
  return kernel;
}

}  // namespace

int64_t EqualGroupOffset(int64_t count, int64_t less, int64_t equal) {
  return EqualGroupOffsetOf(count, less, equal);
}

OffsetBatch::OffsetBatch(uint32_t* out) : out_(out), kernel_(StepKernelOfThisProcessor()) {}

void OffsetBatch::Flush() {
  if (size_ == 0) return;
  for (int k = size_; k < kLanes; ++k) {  // idle lanes: settled at once
    lanes_.lo[k] = 0;
    lanes_.hi[k] = 1;
    lanes_.less[k] = 0;
    lanes_.end[k] = 2;
    lanes_.pos[k] = 0;
    lanes_.live[k] = ~0u;
  }
  // With two or more equal entries the search meets one of them before its span
  // empties, within one step per bit of the count.
  int steps = 1;
  while (steps < 33 && (maxCount_ >> (steps - 1)) > 1) ++steps;
  kernel_(&lanes_, steps + 1);
  for (int k = 0; k < size_; ++k) {
    out_[index_[k]] = lanes_.live[k] == 0
                          ? lanes_.pos[k] - lanes_.less[k]
                          : static_cast<uint32_t>(EqualGroupOffsetOf(
                                count_[k], lanes_.less[k], lanes_.end[k] - lanes_.less[k]));
  }
  size_ = 0;
  maxCount_ = 0;
}

}  // namespace teskar
