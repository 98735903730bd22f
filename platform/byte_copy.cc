// Short blocks move in at most four loads and four stores, two of them overlapping
// at the ends, with every load made before any store: so they may overlap each other
// in either direction. Longer ones move in 16-byte vectors: apart from each other,
// four at a time to aligned destinations; overlapping, one at a time in the
// direction that never reads a byte already written.
//
// This file is built so that the compiler never turns a loop of it into a call of
// memmove or memset, which on Windows are these very functions (CMakeLists.txt).

#include "platform/byte_copy.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace teskar {

namespace platform {

#if defined(__SSE2__)

namespace {

// Loads and stores of any alignment, which may alias anything.
typedef uint16_t __attribute__((may_alias, aligned(1))) Unaligned16;
typedef uint32_t __attribute__((may_alias, aligned(1))) Unaligned32;
typedef uint64_t __attribute__((may_alias, aligned(1))) Unaligned64;

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Up to 64 bytes, every load before any store.
void MoveShort(uint8_t* to, const uint8_t* from, size_t size) {
  if (size <= 16) {
    if (size >= 8) {
      const uint64_t a = *reinterpret_cast<const Unaligned64*>(from);
      const uint64_t b = *reinterpret_cast<const Unaligned64*>(from + size - 8);
      *reinterpret_cast<Unaligned64*>(to) = a;
      *reinterpret_cast<Unaligned64*>(to + size - 8) = b;
    } else if (size >= 4) {
      const uint32_t a = *reinterpret_cast<const Unaligned32*>(from);
      const uint32_t b = *reinterpret_cast<const Unaligned32*>(from + size - 4);
      *reinterpret_cast<Unaligned32*>(to) = a;
      *reinterpret_cast<Unaligned32*>(to + size - 4) = b;
    } else if (size >= 2) {
      const uint16_t a = *reinterpret_cast<const Unaligned16*>(from);
      const uint16_t b = *reinterpret_cast<const Unaligned16*>(from + size - 2);
      *reinterpret_cast<Unaligned16*>(to) = a;
      *reinterpret_cast<Unaligned16*>(to + size - 2) = b;
    } else if (size == 1) {
      *to = *from;
    }
    return;
  }
  if (size <= 32) {
    const __m128i a = Load(from);
    const __m128i b = Load(from + size - 16);
    Store(to, a);
    Store(to + size - 16, b);
    return;
  }
  const __m128i a = Load(from);
  const __m128i b = Load(from + 16);
  const __m128i c = Load(from + size - 32);
  const __m128i d = Load(from + size - 16);
  Store(to, a);
  Store(to + 16, b);
  Store(to + size - 32, c);
  Store(to + size - 16, d);
}

// More than 64 bytes, source and destination apart.
void CopyApart(uint8_t* to, const uint8_t* from, size_t size) {
  // The first 16 bytes unaligned, then from the next 16-byte boundary of the
  // destination on.
  Store(to, Load(from));
  size_t at = 16 - (reinterpret_cast<uintptr_t>(to) & 15);
  for (; size - at > 64; at += 64) {
    const __m128i a = Load(from + at);
    const __m128i b = Load(from + at + 16);
    const __m128i c = Load(from + at + 32);
    const __m128i d = Load(from + at + 48);
    __m128i* out = reinterpret_cast<__m128i*>(to + at);
    _mm_store_si128(out, a);
    _mm_store_si128(out + 1, b);
    _mm_store_si128(out + 2, c);
    _mm_store_si128(out + 3, d);
  }
  MoveShort(to + at, from + at, size - at);
}

}  // namespace

void* MoveBytes(void* to, const void* from, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(to);
  const uint8_t* in = static_cast<const uint8_t*>(from);
  if (size <= 64) {
    MoveShort(out, in, size);
  } else if (out + size <= in || in + size <= out) {
    CopyApart(out, in, size);
  } else if (out < in) {
    // Upwards: each store lands below every byte still to be read.
    size_t at = 0;
    for (; size - at >= 16; at += 16) Store(out + at, Load(in + at));
    MoveShort(out + at, in + at, size - at);
  } else if (out > in) {
    // Downwards: each store lands above every byte still to be read.
    size_t left = size;
    for (; left >= 16; left -= 16) Store(out + left - 16, Load(in + left - 16));
    MoveShort(out, in, left);
  }
  return to;
}

void* FillBytes(void* to, int value, size_t size) {
  uint8_t* out = static_cast<uint8_t*>(to);
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  if (size < 16) {
    const uint64_t word = uint64_t{static_cast<uint8_t>(value)} * 0x0101010101010101ull;
    if (size >= 8) {
      *reinterpret_cast<Unaligned64*>(out) = word;
      *reinterpret_cast<Unaligned64*>(out + size - 8) = word;
    } else if (size >= 4) {
      *reinterpret_cast<Unaligned32*>(out) = static_cast<uint32_t>(word);
      *reinterpret_cast<Unaligned32*>(out + size - 4) = static_cast<uint32_t>(word);
    } else if (size >= 2) {
      *reinterpret_cast<Unaligned16*>(out) = static_cast<uint16_t>(word);
      *reinterpret_cast<Unaligned16*>(out + size - 2) = static_cast<uint16_t>(word);
    } else if (size == 1) {
      *out = static_cast<uint8_t>(word);
    }
    return to;
  }
  if (size <= 64) {
    Store(out, v);
    Store(out + size - 16, v);
    if (size > 32) {
      Store(out + 16, v);
      Store(out + size - 32, v);
    }
    return to;
  }
  Store(out, v);
  size_t at = 16 - (reinterpret_cast<uintptr_t>(out) & 15);
  for (; size - at > 64; at += 64) {
    __m128i* p = reinterpret_cast<__m128i*>(out + at);
    _mm_store_si128(p, v);
    _mm_store_si128(p + 1, v);
    _mm_store_si128(p + 2, v);
    _mm_store_si128(p + 3, v);
  }
  // The last 64 bytes, over what the loop left and perhaps some it wrote.
  Store(out + size - 64, v);
  Store(out + size - 48, v);
  Store(out + size - 32, v);
  Store(out + size - 16, v);
  return to;
}

#else  // no vector instructions: the compiler's own forms

void* MoveBytes(void* to, const void* from, size_t size) {
  return __builtin_memmove(to, from, size);
}

void* FillBytes(void* to, int value, size_t size) { return __builtin_memset(to, value, size); }

#endif

}  // namespace platform

}  // namespace teskar
