// Field-by-field little-endian form of the 56-byte table file header. The reserved
// tail is carried as read, so a header that is decoded and encoded again writes back
// the bytes it came from apart from the fields that changed.

#include "navdb/db_file_header.h"

#include <cstring>

#include "foundation/little_endian.h"
#include "platform/files.h"

namespace teskar {

namespace {}  // namespace

DbFileHeader DbFileHeader::Decode(const uint8_t* bytes) {
  DbFileHeader h;
  // The magic is four bytes as they stand, a zero among them included.
  memcpy(h.magic.text, bytes, 4);
  h.reserved = LoadI32(bytes + 4);
  h.version = LoadI32(bytes + 8);
  h.modified = LoadI32(bytes + 12);
  h.count = LoadI32(bytes + 16);
  h.itemSize = LoadI32(bytes + 20);
  memcpy(h.tail, bytes + 24, sizeof h.tail);
  return h;
}

void DbFileHeader::Encode(uint8_t* bytes) const {
  memcpy(bytes, magic.text, 4);
  StoreI32(bytes + 4, reserved);
  StoreI32(bytes + 8, version);
  StoreI32(bytes + 12, modified);
  StoreI32(bytes + 16, count);
  StoreI32(bytes + 20, itemSize);
  memcpy(bytes + 24, tail, sizeof tail);
}

bool DbFileHeader::FitsFile(int64_t fileSize) const {
  if (fileSize < kDbFileHeaderSize || itemSize <= 0 || count < 0) return false;
  return int64_t{count} * itemSize <= fileSize - kDbFileHeaderSize;
}

bool ReadDataFileHeader(FILE* stream, DbFileHeader* header, int64_t* fileSize) {
  const int64_t length = platform::FileSize(stream);
  if (fileSize != nullptr) *fileSize = length;
  uint8_t bytes[kDbFileHeaderSize];
  if (platform::ReadFileAt(stream, 0, bytes, sizeof bytes) != sizeof bytes) return false;
  const DbFileHeader read = DbFileHeader::Decode(bytes);
  if (!read.FitsFile(length)) return false;
  *header = read;
  return true;
}

}  // namespace teskar
