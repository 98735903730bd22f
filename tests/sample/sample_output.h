// What the sample tests share: running the real make_sample into a fresh folder, and
// reading back a table's files from its archive and the export files.

#ifndef TESTS_SAMPLE_SAMPLE_OUTPUT_H_
#define TESTS_SAMPLE_SAMPLE_OUTPUT_H_

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sample/table_layouts.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"

namespace sample_output {

using testing_files::Bytes;

// One run of make_sample into <temp>/inst with `arguments` after the folder.
struct Generated {
  std::unique_ptr<testing_files::TempFolder> temp;
  std::string folder;  // the installation, a native path
  testing_files::RunResult run;
};

inline std::unique_ptr<Generated> Generate(const std::string& arguments) {
  std::unique_ptr<Generated> g(new Generated);
  g->temp.reset(new testing_files::TempFolder(false));
  g->folder = g->temp->path() + "/inst";
  g->run =
      testing_files::Run(std::string(MAKE_SAMPLE_BINARY) + " '" + g->folder + "' " + arguments);
  return g;
}

// The default sample, made once per test program.
inline const Generated& DefaultSample() {
  static std::unique_ptr<Generated> sample = Generate("");
  return *sample;
}

inline std::string ArchivePath(const std::string& folder, const TableLayout& layout) {
  return folder + "/system/" + layout.exportName + ".epd";
}

// A data file as read back: its header fields and its records.
struct DataFile {
  bool ok = false;  // 56-byte header present and count x size fits the file exactly
  std::string magic;
  int32_t version = 0, modified = 0, count = 0, itemSize = 0;
  Bytes records;
  const uint8_t* Record(int64_t i) const { return records.data() + i * itemSize; }
};

inline DataFile ParseDataFile(const Bytes& bytes) {
  DataFile d;
  if (bytes.size() < 56) return d;
  d.magic.assign(reinterpret_cast<const char*>(bytes.data()), 4);
  d.version = static_cast<int32_t>(testing_files::GetU32(bytes, 8));
  d.modified = static_cast<int32_t>(testing_files::GetU32(bytes, 12));
  d.count = static_cast<int32_t>(testing_files::GetU32(bytes, 16));
  d.itemSize = static_cast<int32_t>(testing_files::GetU32(bytes, 20));
  d.records.assign(bytes.begin() + 56, bytes.end());
  d.ok = d.count >= 0 && d.itemSize > 0 &&
         static_cast<uint64_t>(d.count) * d.itemSize == d.records.size();
  return d;
}

// The text of a "C" field up to its terminator.
inline std::string TextAt(const uint8_t* record, const SampleField& field) {
  const char* p = reinterpret_cast<const char*>(record + field.offset);
  return std::string(p, strnlen(p, field.width));
}

inline double DoubleAt(const uint8_t* record, int offset) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{record[offset + i]} << (8 * i);
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

inline int32_t Int32At(const uint8_t* record, int offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{record[offset + i]} << (8 * i);
  return static_cast<int32_t>(v);
}

// An export as read back.
struct ExportFile {
  bool ok = false;  // header present and the records fill the file exactly
  std::string tableName;
  int32_t recordSize = 0, recordCount = 0;
  Bytes records;
  const uint8_t* Record(int64_t i) const { return records.data() + i * recordSize; }
};

inline ExportFile ReadExport(const std::string& path) {
  ExportFile e;
  bool read = false;
  Bytes bytes = testing_files::ReadFile(path, &read);
  if (!read || bytes.size() < 40) return e;
  const char* name = reinterpret_cast<const char*>(bytes.data());
  e.tableName.assign(name, strnlen(name, 32));
  e.recordSize = static_cast<int32_t>(testing_files::GetU32(bytes, 32));
  e.recordCount = static_cast<int32_t>(testing_files::GetU32(bytes, 36));
  e.records.assign(bytes.begin() + 40, bytes.end());
  e.ok = e.recordSize > 0 && e.recordCount >= 0 &&
         static_cast<uint64_t>(e.recordCount) * e.recordSize == e.records.size();
  return e;
}

inline std::vector<SampleTable> AllTables() {
  std::vector<SampleTable> tables;
  for (int i = 0; i < kSampleTableCount; ++i) tables.push_back(static_cast<SampleTable>(i));
  return tables;
}

}  // namespace sample_output

#endif  // TESTS_SAMPLE_SAMPLE_OUTPUT_H_
