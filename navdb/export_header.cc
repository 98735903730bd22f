// Little-endian, field by field: the 32 name bytes as they stand, then two int32.

#include "navdb/export_header.h"

#include <cstring>

bool ExportHeader::HasTerminatedName() const {
  return memchr(tableName, '\0', sizeof tableName) != nullptr;
}

ExportHeader ExportHeader::Decode(const uint8_t* bytes) {
  ExportHeader h;
  memcpy(h.tableName, bytes, kExportNameSize);
  auto get = [](const uint8_t* p) {
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(v);
  };
  h.recordSize = get(bytes + 32);
  h.recordCount = get(bytes + 36);
  return h;
}

void ExportHeader::Encode(uint8_t* bytes) const {
  memcpy(bytes, tableName, kExportNameSize);
  auto put = [](uint8_t* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(bytes + 32, recordSize);
  put(bytes + 36, recordCount);
}

bool ReadExportHeader(FILE* stream, ExportHeader* header) {
  *header = ExportHeader();
  if (stream == nullptr) return false;
  uint8_t bytes[kExportHeaderSize];
  if (fread(bytes, 1, sizeof bytes, stream) != sizeof bytes) return false;
  *header = ExportHeader::Decode(bytes);
  return true;
}
