// Little-endian, field by field: the 32 name bytes as they stand, then two int32.

#include "navdb/export_header.h"

#include <cstring>

#include "foundation/little_endian.h"

namespace teskar {

// The search stops at the array's end, so a name filling all 32 bytes gives false.
bool ExportHeader::HasTerminatedName() const {
  return memchr(tableName, '\0', sizeof tableName) != nullptr;
}

ExportHeader ExportHeader::Decode(const uint8_t* bytes) {
  ExportHeader h;
  memcpy(h.tableName, bytes, kExportNameSize);
  h.recordSize = LoadI32(bytes + 32);
  h.recordCount = LoadI32(bytes + 36);
  return h;
}

void ExportHeader::Encode(uint8_t* bytes) const {
  // Bytes after the terminator are written too, so decoding and encoding again reproduces all 40
  // bytes.
  memcpy(bytes, tableName, kExportNameSize);
  StoreI32(bytes + 32, recordSize);
  StoreI32(bytes + 36, recordCount);
}

bool ReadExportHeader(FILE* stream, ExportHeader* header) {
  *header = ExportHeader();
  if (stream == nullptr) return false;
  // A local buffer keeps a short read, say 39 bytes, out of the already cleared `header`.
  uint8_t bytes[kExportHeaderSize];
  if (fread(bytes, 1, sizeof bytes, stream) != sizeof bytes) return false;
  *header = ExportHeader::Decode(bytes);
  return true;
}

}  // namespace teskar
