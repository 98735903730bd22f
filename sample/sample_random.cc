// splitmix64; the reductions below use only integer and exact double arithmetic.

#include "sample/sample_random.h"

uint64_t SampleRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint32_t SampleRandom::Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }

int32_t SampleRandom::Between(int32_t lo, int32_t hi) {
  return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo) + 1));
}

double SampleRandom::Uniform(double lo, double hi) {
  // 53 random bits give a double in [0, 1) exactly.
  double unit = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
  return lo + (hi - lo) * unit;
}

bool SampleRandom::Chance(double probability) { return Uniform(0.0, 1.0) < probability; }

std::string SampleRandom::Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + Below(26));
  return s;
}
