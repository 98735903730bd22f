// Keys packed into 64-bit words, so that comparing words compares key bytes in
// order. A key's bytes read as a big-endian number compare as the bytes do, unsigned;
// with each byte's sign bit flipped as well, they compare as signed bytes, the order
// of index keys (db_index_header.h). The merge, the index keys' comparison and the
// radix sort all pack keys here.

#ifndef NAVDB_KEY_WORDS_H_
#define NAVDB_KEY_WORDS_H_

#include <cstdint>
#include <cstring>

namespace teskar {

// The 8 bytes at `p` as a little-endian number: the first byte lowest.
inline uint64_t LittleEndianWord(const uint8_t* p) {
  uint64_t w = 0;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(&w, p, sizeof w);  // the host's order already
#else
  for (int j = 0; j < 8; ++j) w |= uint64_t{p[j]} << (8 * j);
#endif
  return w;
}

// A little-endian word's bytes in the other order: the big-endian number of the same
// 8 bytes.
inline uint64_t SwappedWord(uint64_t w) {
#if defined(__GNUC__)
  return __builtin_bswap64(w);
#else
  uint64_t v = 0;
  for (int j = 0; j < 8; ++j) v = v << 8 | ((w >> (8 * j)) & 0xFF);
  return v;
#endif
}

// The 8 bytes at `p` as a big-endian number.
inline uint64_t BigEndianWord(const uint8_t* p) { return SwappedWord(LittleEndianWord(p)); }

// The 4 bytes at `p` as a big-endian number.
inline uint64_t BigEndian32(const uint8_t* p) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t w;
  memcpy(&w, p, sizeof w);
  return __builtin_bswap32(w);
#else
  return uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
#endif
}

// The 2 bytes at `p` as a big-endian number.
inline uint64_t BigEndian16(const uint8_t* p) { return uint64_t{p[0]} << 8 | p[1]; }

// `n` bytes (at most 8) from `p` as a big-endian number, zeros after them. Two
// loads from the key itself, overlapping when `n` is not a power of two: bytes
// copied into a word on the stack first would stall the load of that word, which
// cost more than the comparison it serves.
inline uint64_t BigEndianWord(const uint8_t* p, int n) {
  if (n >= 4) return BigEndian32(p) << 32 | BigEndian32(p + n - 4) << (8 * (8 - n));
  if (n >= 2) return BigEndian16(p) << 48 | BigEndian16(p + n - 2) << (8 * (8 - n));
  if (n == 1) return uint64_t{p[0]} << 56;
  return 0;
}

// A big-endian word with each byte's sign bit flipped: comparing two such words
// compares their bytes one by one as signed values.
inline uint64_t SignedOrderWord(uint64_t bigEndian) { return bigEndian ^ 0x8080808080808080ull; }

}  // namespace teskar

#endif  // NAVDB_KEY_WORDS_H_
