// The quotient sums of the archive checksums in a portable form and in AVX2 and
// AVX-512 forms for x86 processors (64-bit and 32-bit builds alike).
//
// The portable form takes each quotient from a table of reciprocals. The vector forms
// compute, per byte, t = (i + 0.5) / d - 0.5 in double precision with a reciprocal r
// of d. They round t to the nearest integer by adding 1.5 * 2^52, whose low 32 bits
// then hold the quotient.
//
// Why that is exact. Let i = q * d + m (0 <= m < d). The true t lies
// (m + 0.5) / d - 0.5 away from q: at least 0.5 / d inside the interval that rounds
// to q. The values i + 0.5, d and 0.5 are exact doubles, and the computed t is
// fma(i + 0.5, r, -0.5), rounded once. Let r = (1 + e) / d. The error of t is then at
// most (2^32 + 0.5) / d * |e| (from r) plus 2^-21 (the rounding of t < 2^32). That
// stays below 0.5 / d for every d <= 256 once |e| < 2^-34.
//
// The approximate reciprocal instructions guarantee |e| <= 1.5 * 2^-12 (rcpps) and
// |e| <= 2^-14 (vrcp14pd). Each Newton step r += r * (1 - d * r) squares the error
// and adds at most 2^-52. So one step in single and one in double precision (AVX2),
// or two in double (AVX-512), leave |e| below 2^-40.

#include "archive/checksum_kernels.h"

#include "foundation/cpu_features.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ARCHIVE_X86_KERNELS 1
// Some compilers' AVX-512 headers start vectors from deliberately undefined values,
// which their own uninitialised-use warnings then report at every use.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace teskar {

namespace {

// Reciprocals scaled by 2^56: r = ceil(2^56 / d). For n < 2^32 the product
// (n * 2^8) * r, taken above bit 64, is n / d exactly. With r = (2^56 + t) / d and
// 0 <= t < d, the product is n / d + n * t / (d * 2^56). And n * t / 2^56 < 2^-16
// cannot carry the remainder (at most d - 1) over the next multiple of d.
struct Reciprocals {
  uint64_t scaled[256];
};

constexpr Reciprocals MakeReciprocals() {
  Reciprocals table{};
  for (uint64_t d = 1; d <= 256; ++d) table.scaled[d - 1] = ((uint64_t{1} << 56) + d - 1) / d;
  return table;
}

constexpr Reciprocals kReciprocals = MakeReciprocals();

// The 32-bit form: unsigned division by an invariant integer, after Granlund and
// Montgomery. Let l = ceil(log2 d), m = floor(2^32 * (2^l - d) / d) + 1 and
// t = (m * n) >> 32. The quotient is (t + ((n - t) >> min(l, 1))) >> max(l - 1, 0).
struct SmallReciprocals {
  uint32_t multiplier[256];
  uint8_t shift1[256];
  uint8_t shift2[256];
};

constexpr SmallReciprocals MakeSmallReciprocals() {
  SmallReciprocals table{};
  for (uint32_t d = 1; d <= 256; ++d) {
    uint32_t l = 0;
    while ((uint32_t{1} << l) < d) ++l;
    uint64_t excess = (uint64_t{1} << l) - d;
    table.multiplier[d - 1] = static_cast<uint32_t>((excess << 32) / d + 1);
    table.shift1[d - 1] = static_cast<uint8_t>(l < 1 ? l : 1);
    table.shift2[d - 1] = static_cast<uint8_t>(l > 1 ? l - 1 : 0);
  }
  return table;
}

constexpr SmallReciprocals kSmallReciprocals = MakeSmallReciprocals();

inline uint32_t Quotient32(uint32_t index, uint32_t prev) {
  uint32_t t = static_cast<uint32_t>((uint64_t{kSmallReciprocals.multiplier[prev]} * index) >> 32);
  return (t + ((index - t) >> kSmallReciprocals.shift1[prev])) >> kSmallReciprocals.shift2[prev];
}

#if defined(__SIZEOF_INT128__)
inline uint32_t Quotient(uint32_t index, uint32_t prev) {
  unsigned __int128 product =
      static_cast<unsigned __int128>(uint64_t{index} << 8) * kReciprocals.scaled[prev];
  return static_cast<uint32_t>(static_cast<uint64_t>(product >> 64));
}
#else
inline uint32_t Quotient(uint32_t index, uint32_t prev) { return Quotient32(index, prev); }
#endif

// Quotients of the bytes k in [begin, end), begin >= 1, whose divisor comes from the
// byte before.
template <bool kBoth>
void AddQuotients(const uint8_t* bytes, size_t begin, size_t end, uint32_t indexA, uint32_t indexB,
                  SpanSums* sums) {
  uint32_t a = 0;
  uint32_t b = 0;
  for (size_t k = begin; k < end; ++k) {
    uint32_t prev = bytes[k - 1];
    a += Quotient(indexA + static_cast<uint32_t>(k), prev);
    if (kBoth) b += Quotient(indexB + static_cast<uint32_t>(k), prev);
  }
  sums->quotientsA += a;
  sums->quotientsB += b;
}

void AddByteSums(const uint8_t* bytes, size_t begin, size_t end, SpanSums* sums) {
  uint32_t plain = 0;
  uint32_t high = 0;
  for (size_t k = begin; k < end; ++k) {
    plain += bytes[k];
    high += bytes[k] >> 7;
  }
  sums->plain += plain;
  sums->high += high;
}

// The first byte: its divisors come from the callers' previous bytes.
void AddFirst(uint32_t indexA, uint8_t prevA, uint32_t indexB, uint8_t prevB, bool both,
              SpanSums* sums) {
  sums->quotientsA += Quotient(indexA, prevA);
  if (both) sums->quotientsB += Quotient(indexB, prevB);
}

#if defined(ARCHIVE_X86_KERNELS)

constexpr double kRoundingMagic = 6755399441055744.0;  // 1.5 * 2^52
constexpr uint64_t kOneStepLimit = uint64_t{1} << 26;

__attribute__((target("avx2"))) uint32_t Low32Sum(__m256i lanes) {
  alignas(32) uint64_t values[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), lanes);
  return static_cast<uint32_t>(values[0] + values[1] + values[2] + values[3]);
}

__attribute__((target("avx2"))) void AddByteSumsAvx2(const uint8_t* bytes, size_t size,
                                                     SpanSums* sums) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowBit = _mm256_set1_epi8(1);
  __m256i plain = zero;
  __m256i high = zero;
  size_t k = 0;
  for (; k + 32 <= size; k += 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + k));
    plain = _mm256_add_epi64(plain, _mm256_sad_epu8(v, zero));
    high = _mm256_add_epi64(
        high, _mm256_sad_epu8(_mm256_and_si256(_mm256_srli_epi16(v, 7), lowBit), zero));
  }
  sums->plain += Low32Sum(plain);
  sums->high += Low32Sum(high);
  AddByteSums(bytes, k, size, sums);
}

// Eight bytes per step: the reciprocal in single precision for all eight, refined
// once there and once more in double precision for each half.
template <bool kBoth>
__attribute__((target("avx2,fma"))) size_t AddQuotientsAvx2(const uint8_t* bytes, size_t size,
                                                            uint32_t indexA, uint32_t indexB,
                                                            SpanSums* sums) {
  const __m256i oneInt = _mm256_set1_epi32(1);
  const __m256 two = _mm256_set1_ps(2.0f);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d minusHalf = _mm256_set1_pd(-0.5);
  const __m256d magic = _mm256_set1_pd(kRoundingMagic);
  const __m256d step = _mm256_set1_pd(8.0);
  // Indices plus 0.5 (exact in double), from k = 1 on.
  const __m256d lanes = _mm256_setr_pd(1.5, 2.5, 3.5, 4.5);
  const __m256d four = _mm256_set1_pd(4.0);
  __m256d a0 = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(indexA)), lanes);
  __m256d a1 = _mm256_add_pd(a0, four);
  __m256d b0 = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(indexB)), lanes);
  __m256d b1 = _mm256_add_pd(b0, four);
  __m256i sumA = _mm256_setzero_si256();
  __m256i sumB = _mm256_setzero_si256();
  size_t k = 1;
  for (; k + 8 <= size; k += 8) {
    __m128i prev = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + k - 1));
    __m256 d = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_cvtepu8_epi32(prev), oneInt));
    __m256 r = _mm256_rcp_ps(d);
    r = _mm256_mul_ps(r, _mm256_fnmadd_ps(d, r, two));
    __m256d d0 = _mm256_cvtps_pd(_mm256_castps256_ps128(d));
    __m256d d1 = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
    __m256d r0 = _mm256_cvtps_pd(_mm256_castps256_ps128(r));
    __m256d r1 = _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1));
    r0 = _mm256_fmadd_pd(r0, _mm256_fnmadd_pd(d0, r0, one), r0);
    r1 = _mm256_fmadd_pd(r1, _mm256_fnmadd_pd(d1, r1, one), r1);
    sumA = _mm256_add_epi64(
        sumA, _mm256_castpd_si256(_mm256_add_pd(_mm256_fmadd_pd(a0, r0, minusHalf), magic)));
    sumA = _mm256_add_epi64(
        sumA, _mm256_castpd_si256(_mm256_add_pd(_mm256_fmadd_pd(a1, r1, minusHalf), magic)));
    a0 = _mm256_add_pd(a0, step);
    a1 = _mm256_add_pd(a1, step);
    if (kBoth) {
      sumB = _mm256_add_epi64(
          sumB, _mm256_castpd_si256(_mm256_add_pd(_mm256_fmadd_pd(b0, r0, minusHalf), magic)));
      sumB = _mm256_add_epi64(
          sumB, _mm256_castpd_si256(_mm256_add_pd(_mm256_fmadd_pd(b1, r1, minusHalf), magic)));
      b0 = _mm256_add_pd(b0, step);
      b1 = _mm256_add_pd(b1, step);
    }
  }
  // Each lane added 1.5 * 2^52 + q, whose pattern is a constant with zero low 32 bits
  // plus q.
  sums->quotientsA += Low32Sum(sumA);
  if (kBoth) sums->quotientsB += Low32Sum(sumB);
  return k;
}

// The lanes are added as unsigned values: their sums wrap by design.
__attribute__((target("avx512f"))) uint32_t Low32Sum512(__m512i lanes) {
  alignas(64) uint64_t values[8];
  _mm512_store_si512(values, lanes);
  uint64_t sum = 0;
  for (uint64_t value : values) sum += value;
  return static_cast<uint32_t>(sum);
}

// Sixteen bytes per step, in two vectors of eight doubles. The reciprocal is refined
// twice in double precision, or once when every index of the span is below 2^26.
// One step leaves |e| <= 2^-28 + 2^-52. The error of t is then at most
// 2^26 / d * 2^-28 + 2^-27 (the rounding of t < 2^26), still below 0.5 / d.
template <bool kBoth, bool kTwoSteps>
__attribute__((target("avx512f,avx2,fma"))) size_t AddQuotientsAvx512(const uint8_t* bytes,
                                                                      size_t size, uint32_t indexA,
                                                                      uint32_t indexB,
                                                                      SpanSums* sums) {
  const __m512i oneInt = _mm512_set1_epi32(1);
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d minusHalf = _mm512_set1_pd(-0.5);
  const __m512d magic = _mm512_set1_pd(kRoundingMagic);
  const __m512d step = _mm512_set1_pd(16.0);
  const __m512d eight = _mm512_set1_pd(8.0);
  const __m512d lanes = _mm512_setr_pd(1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5);
  __m512d a0 = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(indexA)), lanes);
  __m512d a1 = _mm512_add_pd(a0, eight);
  __m512d b0 = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(indexB)), lanes);
  __m512d b1 = _mm512_add_pd(b0, eight);
  __m512i sumA = _mm512_setzero_si512();
  __m512i sumB = _mm512_setzero_si512();
  size_t k = 1;
  for (; k + 16 <= size; k += 16) {
    __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k - 1));
    __m512i divisor = _mm512_add_epi32(_mm512_cvtepu8_epi32(prev), oneInt);
    __m512d d0 = _mm512_cvtepi32_pd(_mm512_castsi512_si256(divisor));
    __m512d d1 = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(divisor, 1));
    __m512d r0 = _mm512_rcp14_pd(d0);
    __m512d r1 = _mm512_rcp14_pd(d1);
    r0 = _mm512_fmadd_pd(r0, _mm512_fnmadd_pd(d0, r0, one), r0);
    r1 = _mm512_fmadd_pd(r1, _mm512_fnmadd_pd(d1, r1, one), r1);
    if (kTwoSteps) {
      r0 = _mm512_fmadd_pd(r0, _mm512_fnmadd_pd(d0, r0, one), r0);
      r1 = _mm512_fmadd_pd(r1, _mm512_fnmadd_pd(d1, r1, one), r1);
    }
    sumA = _mm512_add_epi64(
        sumA, _mm512_castpd_si512(_mm512_add_pd(_mm512_fmadd_pd(a0, r0, minusHalf), magic)));
    sumA = _mm512_add_epi64(
        sumA, _mm512_castpd_si512(_mm512_add_pd(_mm512_fmadd_pd(a1, r1, minusHalf), magic)));
    a0 = _mm512_add_pd(a0, step);
    a1 = _mm512_add_pd(a1, step);
    if (kBoth) {
      sumB = _mm512_add_epi64(
          sumB, _mm512_castpd_si512(_mm512_add_pd(_mm512_fmadd_pd(b0, r0, minusHalf), magic)));
      sumB = _mm512_add_epi64(
          sumB, _mm512_castpd_si512(_mm512_add_pd(_mm512_fmadd_pd(b1, r1, minusHalf), magic)));
      b0 = _mm512_add_pd(b0, step);
      b1 = _mm512_add_pd(b1, step);
    }
  }
  sums->quotientsA += Low32Sum512(sumA);
  if (kBoth) sums->quotientsB += Low32Sum512(sumB);
  return k;
}

#endif  // ARCHIVE_X86_KERNELS

ChecksumKernel ChooseKernel() {
#if defined(ARCHIVE_X86_KERNELS)
  const CpuFeatures& cpu = TheCpuFeatures();
  if (cpu.avx512f) return ChecksumKernel::kAvx512;
  if (cpu.avx2 && cpu.fma) return ChecksumKernel::kAvx2;
#endif
  return ChecksumKernel::kPortable;
}

}  // namespace

uint32_t IndexQuotient(uint32_t index, uint8_t prev) { return Quotient(index, prev); }

uint32_t IndexQuotient32(uint32_t index, uint8_t prev) { return Quotient32(index, prev); }

bool KernelAvailable(ChecksumKernel kernel) {
  switch (kernel) {
    case ChecksumKernel::kPortable:
      return true;
    case ChecksumKernel::kAvx2:
      return BestKernel() == ChecksumKernel::kAvx2 || BestKernel() == ChecksumKernel::kAvx512;
    case ChecksumKernel::kAvx512:
      return BestKernel() == ChecksumKernel::kAvx512;
  }
  return false;
}

ChecksumKernel BestKernel() {
  static const ChecksumKernel best = ChooseKernel();
  return best;
}

SpanSums SumSpan(ChecksumKernel kernel, const uint8_t* bytes, size_t size, uint32_t indexA,
                 uint8_t prevA, uint32_t indexB, uint8_t prevB, bool both) {
  SpanSums sums;
  if (size == 0) return sums;
  AddFirst(indexA, prevA, indexB, prevB, both, &sums);
  size_t done = 1;
#if defined(ARCHIVE_X86_KERNELS)
  if (kernel == ChecksumKernel::kAvx512) {
    uint64_t last = uint64_t{both && indexB > indexA ? indexB : indexA} + size;
    if (last <= kOneStepLimit) {
      done = both ? AddQuotientsAvx512<true, false>(bytes, size, indexA, indexB, &sums)
                  : AddQuotientsAvx512<false, false>(bytes, size, indexA, indexB, &sums);
    } else {
      done = both ? AddQuotientsAvx512<true, true>(bytes, size, indexA, indexB, &sums)
                  : AddQuotientsAvx512<false, true>(bytes, size, indexA, indexB, &sums);
    }
  } else if (kernel == ChecksumKernel::kAvx2) {
    done = both ? AddQuotientsAvx2<true>(bytes, size, indexA, indexB, &sums)
                : AddQuotientsAvx2<false>(bytes, size, indexA, indexB, &sums);
  }
  if (kernel != ChecksumKernel::kPortable) {
    AddByteSumsAvx2(bytes, size, &sums);
  } else {
    AddByteSums(bytes, 0, size, &sums);
  }
#else
  (void)kernel;
  AddByteSums(bytes, 0, size, &sums);
#endif
  if (both) {
    AddQuotients<true>(bytes, done, size, indexA, indexB, &sums);
  } else {
    AddQuotients<false>(bytes, done, size, indexA, indexB, &sums);
  }
  return sums;
}

}  // namespace teskar
