// Building table files for the tests: data files with any header values, definition
// files, export files, and reading the header fields back.

#ifndef TESTS_NAVDB_TABLE_TABLE_FILES_H_
#define TESTS_NAVDB_TABLE_TABLE_FILES_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace table_files {

using testing_files::Bytes;

constexpr int32_t kOldTime = 12345;  // modified time of every file the tests build

// Written as a data file's count: the number of records given.
constexpr int64_t kRecordsHeld = -0x100000000;

// A data file image: header (magic "tabl", version 7, some reserved bytes) and records;
// `count` other than kRecordsHeld is written in place of the number of records.
inline Bytes DataFile(int32_t itemSize, const std::vector<Bytes>& records,
                      int64_t count = kRecordsHeld) {
  Bytes b(56, 0);
  memcpy(b.data(), "tabl", 4);
  testing_files::PutU32(b, 8, 7);
  testing_files::PutU32(b, 12, kOldTime);
  testing_files::PutU32(
      b, 16,
      static_cast<uint32_t>(count == kRecordsHeld ? static_cast<int64_t>(records.size()) : count));
  testing_files::PutU32(b, 20, static_cast<uint32_t>(itemSize));
  b[30] = 0x5a;  // reserved bytes are carried as they stand
  b[55] = 0xa5;
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// An export file image.
inline Bytes ExportFile(const std::string& name, int32_t recordSize, int32_t recordCount,
                        const std::vector<Bytes>& records) {
  Bytes b(40, 0);
  memcpy(b.data(), name.data(), name.size() < 32 ? name.size() : 32);
  testing_files::PutU32(b, 32, static_cast<uint32_t>(recordSize));
  testing_files::PutU32(b, 36, static_cast<uint32_t>(recordCount));
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// Definition text with the key field first, then one more field.
inline std::string Definition(int keyOffset, int keyWidth) {
  return "2\nkkey," + std::to_string(keyOffset) + "," + std::to_string(keyWidth) +
         ",C,Key\nkrst,0,1,C,Rest\n";
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline int32_t Count(const Bytes& file) {
  return static_cast<int32_t>(testing_files::GetU32(file, 16));
}
inline int32_t Modified(const Bytes& file) {
  return static_cast<int32_t>(testing_files::GetU32(file, 12));
}

// The records of a data file image, each `size` bytes.
inline std::vector<Bytes> Records(const Bytes& file, int size) {
  std::vector<Bytes> out;
  for (size_t at = 56; at + size <= file.size(); at += size) {
    out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  return out;
}

}  // namespace table_files

#endif  // TESTS_NAVDB_TABLE_TABLE_FILES_H_
