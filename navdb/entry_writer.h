// Writing an index file's entries in the order a layout gives them. Each entry is
// its group's key followed by its payload as a little-endian 32-bit number; the keys
// lie scattered through the build's key array, so gathering them costs more than
// the write itself. Large files have their pieces gathered on pool threads, a few
// pieces ahead, while the calling thread writes them in order: the file sees the
// same write calls, of the same sizes and in the same order, either way.

#ifndef NAVDB_ENTRY_WRITER_H_
#define NAVDB_ENTRY_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "navdb/index_order.h"
#include "navdb/trimmed_keys.h"

namespace teskar {

// The entries of a layout cut into pieces of whole entries, each formed on its own,
// so that pieces can be formed on several threads at once.
class IndexPieces {
 public:
  // Pieces of at most `pieceBytes` (at least one entry each) of the entries of
  // `layout`, whose key k is the `keyWidth` bytes at keys + k * keyWidth.
  // A layout whose groupKey is empty gives group r key r.
  // REQUIRES: every groupKey of `layout` names a key of `keys` (or, with groupKey
  // empty, `keys` holds a key per group); keyWidth >= 0; the arguments outlive the
  // object.
  IndexPieces(const uint8_t* keys, int keyWidth, const IndexLayout& layout, size_t pieceBytes);
  // The same pieces, key k being key k of the trimmed `keys`.
  // REQUIRES: keys.width <= kMostTrimmedWidth.
  IndexPieces(const TrimmedKeys& keys, const IndexLayout& layout, size_t pieceBytes);
  size_t count() const { return pieces_; }
  // The bytes of piece k.
  size_t Length(size_t k) const;
  // Forms piece k at `out`, which has room for Length(k) bytes and 8 more.
  void Form(size_t k, uint8_t* out) const;
  // The last byte of piece k: the highest byte of its last entry's payload.
  uint8_t LastByte(size_t k) const;

 private:
  void Slots(size_t k, uint32_t* from, uint32_t* to) const;

  const uint8_t* keys_;
  size_t width_;
  TrimmedKeys trimmed_;  // its `start` is null for keys back to back
  const IndexLayout& layout_;
  size_t perPiece_;
  uint32_t total_;
  size_t pieces_;
};

// Writes the entries of `layout` at the file's current position, in pieces of at
// most `pieceBytes` holding whole entries; key k of `keys` is the `keyWidth` bytes
// at keys + k * keyWidth. False as soon as a write fails or an interrupt is
// requested (the pieces after it are not written).
// REQUIRES: every groupKey of `layout` names a key of `keys`; keyWidth >= 0.
bool WriteEntries(FILE* file, const uint8_t* keys, int keyWidth, const IndexLayout& layout,
                  size_t pieceBytes);

// The same, for the pieces of `pieces`.
bool WriteEntries(FILE* file, const IndexPieces& pieces);

}  // namespace teskar

#endif  // NAVDB_ENTRY_WRITER_H_
