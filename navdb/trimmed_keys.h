// Wide keys held without their trailing zero bytes. A text field is mostly padding:
// a million airport names take 64 bytes each back to back and some 24 each trimmed,
// and they are the largest array an import holds. A trimmed key reads as its stored
// bytes followed by zero bytes up to the key's width, so whatever reads the keys
// (the key sort, the layout, the entry writer) sees the same bytes either way.

#ifndef NAVDB_TRIMMED_KEYS_H_
#define NAVDB_TRIMMED_KEYS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace teskar {

// Keys at least this wide are held trimmed by the builds that may (a field key
// made afresh); narrower ones gain too little for the index they would cost.
constexpr int kLeastTrimmedWidth = 32;
// The widest key held trimmed: its stored length fits one byte.
constexpr int kMostTrimmedWidth = 255;

// The keys of `width` bytes of an index's entries: key n stores length[n] bytes at
// bytes + start[n], and reads as zero bytes after them.
struct TrimmedKeys {
  const uint8_t* bytes = nullptr;
  const uint32_t* start = nullptr;
  const uint8_t* length = nullptr;
  int width = 0;

  const uint8_t* Stored(uint32_t n) const { return bytes + start[n]; }

  // Writes key n in full, `width` bytes, at `out`.
  void Expand(uint32_t n, uint8_t* out) const {
    const size_t stored = length[n];
    memcpy(out, bytes + start[n], stored);
    memset(out + stored, 0, static_cast<size_t>(width) - stored);
  }

  // True when keys a and b hold the same bytes.
  bool Same(uint32_t a, uint32_t b) const {
    return length[a] == length[b] && memcmp(Stored(a), Stored(b), length[a]) == 0;
  }
};

// How many of the `width` bytes of `key` a trimmed key stores: all of them up to the
// last one that is not zero.
inline size_t StoredLength(const uint8_t* key, size_t width) {
  size_t n = width;
  while (n >= 8) {
    uint64_t word;
    memcpy(&word, key + n - 8, sizeof word);
    if (word != 0) break;
    n -= 8;
  }
  while (n > 0 && key[n - 1] == 0) --n;
  return n;
}

}  // namespace teskar

#endif  // NAVDB_TRIMMED_KEYS_H_
