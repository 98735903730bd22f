// The 40-byte header that begins a database export file (".DEX"): the name of the
// table's data file, the size of one record and the number of records that follow.
// The records come right after it, each in the layout of the table's own records.

#ifndef NAVDB_EXPORT_HEADER_H_
#define NAVDB_EXPORT_HEADER_H_

#include <cstdint>
#include <cstdio>

namespace teskar {

constexpr int kExportHeaderSize = 40;
constexpr int kExportNameSize = 32;

struct ExportHeader {
  // 0: the data file's name such as "AIRPORT.DBD", zero-terminated. A damaged file
  // may fill all 32 bytes without a terminator; see HasTerminatedName().
  char tableName[kExportNameSize] = {};
  int32_t recordSize = 0;   // 32: bytes per record
  int32_t recordCount = 0;  // 36: records that follow (the file may hold fewer)

  // True when `tableName` holds its zero terminator within its 32 bytes.
  bool HasTerminatedName() const;

  static ExportHeader Decode(const uint8_t* bytes);  // kExportHeaderSize bytes
  void Encode(uint8_t* bytes) const;                 // kExportHeaderSize bytes
};

// Reads the header from the current position of `stream`. Returns true only when all
// 40 bytes were read; otherwise `header` is left all zero, so that no caller acts on
// bytes the file did not hold. A null stream gives false.
bool ReadExportHeader(FILE* stream, ExportHeader* header);

}  // namespace teskar

#endif  // NAVDB_EXPORT_HEADER_H_
