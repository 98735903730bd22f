// What the processor's vector units offer, asked once for the whole library. Every
// kernel with forms for wider vectors (the archive checksums, the offset searches of
// the index layout) chooses its form from here, so all of them agree on what the
// processor can do.

#ifndef FOUNDATION_CPU_FEATURES_H_
#define FOUNDATION_CPU_FEATURES_H_

namespace teskar {

struct CpuFeatures {
  bool avx2 = false;
  bool fma = false;
  bool avx512f = false;
};

// The features of the processor the process runs on; all false where this build
// has no way to ask (other processors and compilers). Decided once, on first use.
const CpuFeatures& TheCpuFeatures();

}  // namespace teskar

#endif  // FOUNDATION_CPU_FEATURES_H_
