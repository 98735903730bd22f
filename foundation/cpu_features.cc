// The compiler's processor queries, where it has them (x86-64 with GCC or clang).

#include "foundation/cpu_features.h"

namespace teskar {

namespace {

CpuFeatures AskProcessor() {
  CpuFeatures features;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  features.avx2 = __builtin_cpu_supports("avx2");
  features.fma = __builtin_cpu_supports("fma");
  features.avx512f = __builtin_cpu_supports("avx512f");
#endif
  return features;
}

}  // namespace

const CpuFeatures& TheCpuFeatures() {
  static const CpuFeatures features = AskProcessor();
  return features;
}

}  // namespace teskar
