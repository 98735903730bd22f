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

// `n` bytes (at most 8) from `p` as a big-endian number, zeros after them.
inline uint64_t BigEndianWord(const uint8_t* p, int n) {
  uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  switch (n) {  // constant sizes, so each copy is a plain load
    case 8:
      memcpy(bytes, p, 8);
      break;
    case 7:
      memcpy(bytes, p, 7);
      break;
    case 6:
      memcpy(bytes, p, 6);
      break;
    case 5:
      memcpy(bytes, p, 5);
      break;
    case 4:
      memcpy(bytes, p, 4);
      break;
    case 3:
      memcpy(bytes, p, 3);
      break;
    case 2:
      memcpy(bytes, p, 2);
      break;
    case 1:
      memcpy(bytes, p, 1);
      break;
    default:
      break;
  }
  return BigEndianWord(bytes);
}

// A big-endian word with each byte's sign bit flipped: comparing two such words
// compares their bytes one by one as signed values.
inline uint64_t SignedOrderWord(uint64_t bigEndian) { return bigEndian ^ 0x8080808080808080ull; }

}  // namespace teskar

#endif  // NAVDB_KEY_WORDS_H_
