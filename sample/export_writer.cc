// The header goes through the library's own encoder, so the sample exports are
// exactly what the import reads.

#include "sample/export_writer.h"

#include <cstdio>
#include <cstring>

#include "navdb/export_header.h"
#include "platform/files.h"

using namespace teskar;

// Derives the header from the table's layout and record count, then writes it and the records as
// one block each.
bool WriteExport(const SampleExport& e, std::string* error) {
  const TableLayout& layout = e.records.layout();
  ExportHeader header;
  std::string table = std::string(layout.name) + ".DBD";
  // The extra byte copies the terminator, so the name with ".DBD" and its zero must fit in
  // tableName.
  memcpy(header.tableName, table.c_str(), table.size() + 1);
  header.recordSize = layout.recordSize;
  header.recordCount = static_cast<int32_t>(e.records.count());
  uint8_t bytes[kExportHeaderSize];
  header.Encode(bytes);

  FILE* file = platform::OpenFile(e.file.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + e.file;
    return false;
  }
  bool ok = platform::WriteFile(file, bytes, sizeof bytes) &&
            (e.records.bytes().empty() ||
             platform::WriteFile(file, e.records.bytes().data(), e.records.bytes().size()));
  // CloseFile stands first so that the file is closed even after a failed write; a failed close
  // also fails the export.
  ok = platform::CloseFile(file) && ok;
  if (!ok) *error = "cannot write " + e.file;
  return ok;
}
