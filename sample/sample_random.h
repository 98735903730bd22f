// The generator's source of chance: a small fixed algorithm (splitmix64) rather than
// the standard library's distributions, whose results differ between library
// implementations, so a given seed gives the same installation on every platform.

#ifndef SAMPLE_SAMPLE_RANDOM_H_
#define SAMPLE_SAMPLE_RANDOM_H_

#include <cstdint>
#include <string>

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed) : state_(seed) {}

  uint64_t Next();
  // 0 .. n - 1. REQUIRES: n > 0.
  uint32_t Below(uint32_t n);
  // lo .. hi, both included. REQUIRES: lo <= hi.
  int32_t Between(int32_t lo, int32_t hi);
  // [lo, hi).
  double Uniform(double lo, double hi);
  // True with the given probability.
  bool Chance(double probability);
  // `n` upper-case letters.
  std::string Letters(int n);

 private:
  uint64_t state_;
};

#endif  // SAMPLE_SAMPLE_RANDOM_H_
