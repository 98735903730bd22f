/*
 * Opens an export, decodes its header once and compares the file's length with it by arithmetic
 * alone. The counting methods trust the caller for a positive record size, while LengthFits and
 * LengthText take the header's own and test it before dividing.
 */
#include "teskdb/export_file.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "teskdb/command_end.h"
#include "teskdb/shown_text.h"
#include "teskdb/windows1252.h"

using namespace teskar;

ExportFile::ExportFile(const std::string& path, const std::string& shown)
    : path_(path), file_(path, "rb") {
  if (!file_) EndCommand(kExitError, "File not found: " + ShownText(shown) + ".");
  length_ = platform::FileSize(path.c_str());
  uint8_t bytes[kExportHeaderSize];
  complete_ = length_ >= kExportHeaderSize &&
              platform::ReadFileAt(file_.get(), 0, bytes, sizeof bytes) == sizeof bytes;
  // Decoded only when all its bytes were read, so check HeaderComplete before relying on header().
  if (complete_) header_ = ExportHeader::Decode(bytes);
}

std::string ExportFile::TableName() const {
  std::string name;
  // A name that fills the field has no terminator, hence the bound.
  AppendUtf8FromWindows1252(reinterpret_cast<const uint8_t*>(header_.tableName),
                            strnlen(header_.tableName, kExportNameSize), &name);
  return name;
}

int64_t ExportFile::WholeRecords(int32_t recordSize) const {
  // With 272-byte records, 3600 bytes leave 3560 after the header: 13 whole records and 24 bytes
  // over.
  return length_ < kExportHeaderSize ? 0 : (length_ - kExportHeaderSize) / recordSize;
}

int64_t ExportFile::BytesAfterRecords(int32_t recordSize) const {
  return length_ < kExportHeaderSize ? 0 : (length_ - kExportHeaderSize) % recordSize;
}

int64_t ExportFile::ImportedRecords(int32_t recordSize) const {
  const int64_t wanted = header_.recordCount < 0 ? 0 : header_.recordCount;
  // A header counting 20 records in a file that holds 13 gives 13.
  return std::min(wanted, WholeRecords(recordSize));
}

bool ExportFile::LengthFits() const {
  // The size test must come first, since a record size of zero would divide by zero in the calls
  // after it.
  return complete_ && header_.recordSize > 0 && BytesAfterRecords(header_.recordSize) == 0 &&
         WholeRecords(header_.recordSize) == header_.recordCount;
}

std::string ExportFile::LengthText() const {
  std::string text = std::to_string(length_) + " bytes: ";
  if (!complete_) return text + "shorter than the 40-byte header";
  const int32_t size = header_.recordSize;
  if (size <= 0) return text + "a record size of " + std::to_string(size) + " divides nothing";
  const int64_t held = WholeRecords(size);
  const int64_t rest = BytesAfterRecords(size);
  const std::string records = std::to_string(held) + (held == 1 ? " record" : " records");
  if (LengthFits()) return text + "the header and " + records + ", as the header counts";
  // Reached when bytes are left over or the counts differ, so the header's count is added either
  // way.
  text += rest > 0 ? "the header, " + records + " and " + std::to_string(rest) + " bytes more"
                   : "the header and " + records;
  return text + "; the header counts " + std::to_string(header_.recordCount);
}

RecordStream ExportFile::Records(int32_t recordSize, int64_t count) const {
  // The stream reads through the handle file_ holds, so this object must outlive it.
  return RecordStream(file_.get(), kExportHeaderSize, count, recordSize);
}
