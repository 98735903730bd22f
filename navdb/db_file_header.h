// The 56-byte header that begins every table data file and every index file.
// Little-endian, read and written field by field.

#ifndef NAVDB_DB_FILE_HEADER_H_
#define NAVDB_DB_FILE_HEADER_H_

#include <cstdint>
#include <cstdio>

#include "navdb/db_tag.h"

namespace teskar {

constexpr int kDbFileHeaderSize = 56;

struct DbFileHeader {
  DbTag magic;            // 0: four characters; no reader checks them
  int32_t reserved = 0;   // 4
  int32_t version = 0;    // 8
  int32_t modified = 0;   // 12: seconds since 1970-01-01 00:00 UTC
  int32_t count = 0;      // 16: number of records (entries for an index)
  int32_t itemSize = 0;   // 20: bytes per record (per entry)
  uint8_t tail[32] = {};  // 24: reserved, kept as read

  // Decodes `bytes` (kDbFileHeaderSize of them).
  static DbFileHeader Decode(const uint8_t* bytes);
  // Encodes into `bytes` (kDbFileHeaderSize of them).
  void Encode(uint8_t* bytes) const;

  // True when this header, read from a data file of `fileSize` bytes, describes
  // records that the file holds: a record size above 0, a count of 0 or more, and
  // 56 + count x record size bytes at most. A table whose header fails this is
  // treated as damaged: nothing is allocated from it and nothing is changed.
  bool FitsFile(int64_t fileSize) const;
};

// Reads and decodes the header at the start of the data file open in `stream` and
// checks that it fits the file (FitsFile). False, with `*header` untouched, when the
// file is shorter than a header, cannot be read or is damaged. `*fileSize`, when
// given, receives the file's length (-1 when it cannot be had) either way. The
// stream's position is left undefined (platform::ReadFileAt).
bool ReadDataFileHeader(FILE* stream, DbFileHeader* header, int64_t* fileSize = nullptr);

}  // namespace teskar

#endif  // NAVDB_DB_FILE_HEADER_H_
