// Field-by-field little-endian form of the 56-byte table file header. The reserved
// tail is carried as read, so a header that is decoded and encoded again writes back
// the bytes it came from apart from the fields that changed.

#include "navdb/db_file_header.h"

#include <cstring>

namespace {

int32_t GetI32(const uint8_t* p) {
  uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return static_cast<int32_t>(v);
}

void PutI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

DbFileHeader DbFileHeader::Decode(const uint8_t* bytes) {
  DbFileHeader h;
  // The magic is four bytes as they stand, a zero among them included.
  memcpy(h.magic.text, bytes, 4);
  h.reserved = GetI32(bytes + 4);
  h.version = GetI32(bytes + 8);
  h.modified = GetI32(bytes + 12);
  h.count = GetI32(bytes + 16);
  h.itemSize = GetI32(bytes + 20);
  memcpy(h.tail, bytes + 24, sizeof h.tail);
  return h;
}

void DbFileHeader::Encode(uint8_t* bytes) const {
  memcpy(bytes, magic.text, 4);
  PutI32(bytes + 4, reserved);
  PutI32(bytes + 8, version);
  PutI32(bytes + 12, modified);
  PutI32(bytes + 16, count);
  PutI32(bytes + 20, itemSize);
  memcpy(bytes + 24, tail, sizeof tail);
}

bool DbFileHeader::FitsFile(int64_t fileSize) const {
  if (fileSize < kDbFileHeaderSize || itemSize <= 0 || count < 0) return false;
  return int64_t{count} * itemSize <= fileSize - kDbFileHeaderSize;
}
