// Writing an index file's entries in the order a layout gives them. Each entry is
// its group's key followed by its payload as a little-endian 32-bit number; the keys
// lie scattered through the build's key array, so gathering them costs more than
// the write itself. Large files have their pieces gathered on pool threads, a few
// pieces ahead, while the calling thread writes them in order: the file sees the
// same write calls, of the same sizes and in the same order, either way.

#ifndef NAVDB_ENTRY_WRITER_H_
#define NAVDB_ENTRY_WRITER_H_

#include <cstdint>
#include <cstdio>

#include "navdb/index_order.h"

namespace teskar {

// Writes the entries of `layout` at the file's current position, in pieces of at
// most `pieceBytes` holding whole entries; key k of `keys` is the `keyWidth` bytes
// at keys + k * keyWidth. False as soon as a write fails or an interrupt is
// requested (the pieces after it are not written).
// REQUIRES: every groupKey of `layout` names a key of `keys`; keyWidth >= 0.
bool WriteEntries(FILE* file, const uint8_t* keys, int keyWidth, const IndexLayout& layout,
                  size_t pieceBytes);

}  // namespace teskar

#endif  // NAVDB_ENTRY_WRITER_H_
