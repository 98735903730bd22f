// The inner loop of the archive checksums, over the bytes of one span. It sums the
// quotients index / (prev + 1) for one or two index sequences, and the bytes
// themselves. It also counts the bytes of 0x80 or more, from which the signed sum
// follows.
//
// The loop comes in forms for the vector units an x86 processor may offer, chosen
// once per process (foundation/cpu_features.h), and a portable form for everything
// else. Every form gives the same sums bit for bit. The vector forms reach the exact
// quotient through a reciprocal refined far beyond what the rounding to the nearest
// integer needs; the proof is with the code. The tests hold each form against the
// portable one.

#ifndef ARCHIVE_CHECKSUM_KERNELS_H_
#define ARCHIVE_CHECKSUM_KERNELS_H_

#include <cstddef>
#include <cstdint>

namespace teskar {

// index / (prev + 1), exactly, for prev 0..255, by a table of reciprocals and one
// 64 x 64-bit multiplication.
uint32_t IndexQuotient(uint32_t index, uint8_t prev);
// The same by 32-bit arithmetic only: the form used where the compiler offers no
// 128-bit product (the 32-bit Windows build). Always built, so that both can be held
// against each other.
uint32_t IndexQuotient32(uint32_t index, uint8_t prev);

enum class ChecksumKernel { kPortable, kAvx2, kAvx512 };

struct SpanSums {
  uint32_t quotientsA = 0;
  uint32_t quotientsB = 0;
  uint32_t plain = 0;  // sum of the bytes as 0..255
  uint32_t high = 0;   // bytes of 0x80 or more
};

// True when this build and this processor offer the form.
bool KernelAvailable(ChecksumKernel kernel);
// The fastest form available; decided once.
ChecksumKernel BestKernel();

// The sums over bytes[0..size): byte k counts with the index indexA + k and the
// divisor prevA + 1 for k = 0, bytes[k - 1] + 1 after it; likewise for B when `both`
// (quotientsB is 0 otherwise).
// REQUIRES: KernelAvailable(kernel); indexA + size and indexB + size at most 2^32.
SpanSums SumSpan(ChecksumKernel kernel, const uint8_t* bytes, size_t size, uint32_t indexA,
                 uint8_t prevA, uint32_t indexB, uint8_t prevB, bool both);

}  // namespace teskar

#endif  // ARCHIVE_CHECKSUM_KERNELS_H_
