// The index file (".DBI") layout: the 56-byte file header with index values, 12
// bytes naming the key, then `count` fixed-size entries sorted by key. Each entry is
// the key bytes followed by the 32-bit position of its record in the data file.
// Little-endian, read and written field by field.
//
// Keys compare byte by byte as signed 8-bit values over the whole key width, bytes
// after a terminating zero included: 0x80..0xFF sort before the zero byte and before
// every ASCII character. Readers outside this system binary-search the entries with
// that comparison, so the order is part of the format.

#ifndef NAVDB_DB_INDEX_HEADER_H_
#define NAVDB_DB_INDEX_HEADER_H_

#include <cstdint>

#include "navdb/db_file_header.h"
#include "navdb/db_tag.h"
#include "navdb/key_words.h"

namespace teskar {

constexpr int kDbIndexHeaderSize = 68;
constexpr int32_t kDbIndexVersion = 1;
constexpr char kDbIndexMagic[] = "indx";

struct DbIndexHeader {
  DbFileHeader file;         // 0: magic "indx", version 1, modified, count, item size
  DbTag keyTag;              // 56: the key field's tag, or "ltln" for grid keys
  uint8_t tagEnd = 0;        // 60: zero
  char keyType = 0;          // 61: the key field's type letter, or 'C'
  uint8_t reserved[2] = {};  // 62: zero
  int32_t keyWidth = 0;      // 64: key bytes per entry; item size = key width + 4

  // A header for an index that holds no entries yet: magic "indx", version 1,
  // count 0, item size keyWidth + 4, every other byte zero.
  static DbIndexHeader ForNewIndex(const DbTag& keyTag, char keyType, int32_t keyWidth,
                                   int32_t modified);

  // Decodes `bytes` (kDbIndexHeaderSize of them). Encoding what was decoded gives the
  // same bytes back, reserved bytes included.
  static DbIndexHeader Decode(const uint8_t* bytes);
  // Encodes into `bytes` (kDbIndexHeaderSize of them).
  void Encode(uint8_t* bytes) const;
};

// One entry: the key and the byte position of its record in the data file, which
// is 56 + i x record size for record i counting from 0.
struct DbIndexEntry {
  // Writes keyWidth key bytes and the position into `out` (keyWidth + 4 bytes).
  static void Encode(const uint8_t* key, int keyWidth, int32_t position, uint8_t* out);
  // The record position of the entry at `entry`.
  static int32_t Position(const uint8_t* entry, int keyWidth);
};

// Negative, zero or positive as key `a` sorts before, with or after key `b`: the
// first differing byte of `width` decides, compared as signed 8-bit values. Keys of
// width 0 or less are all equal. Inline and a word at a time: layouts and builds
// compare every pair of neighbouring keys of million-entry indexes, where a call per
// pair cost more than the comparison.
inline int CompareIndexKeys(const uint8_t* a, const uint8_t* b, int width) {
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    const uint64_t x = BigEndianWord(a + i);
    const uint64_t y = BigEndianWord(b + i);
    if (x != y) return SignedOrderWord(x) < SignedOrderWord(y) ? -1 : 1;
  }
  if (i < width) {
    const uint64_t x = BigEndianWord(a + i, width - i);
    const uint64_t y = BigEndianWord(b + i, width - i);
    if (x != y) return SignedOrderWord(x) < SignedOrderWord(y) ? -1 : 1;
  }
  return 0;
}

}  // namespace teskar

#endif  // NAVDB_DB_INDEX_HEADER_H_
