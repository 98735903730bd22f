// An export file (.DEX) as teskdb reads it: its 40-byte header, how its length
// compares with what the header says, and its records, streamed from the file.

#ifndef TESKDB_EXPORT_FILE_H_
#define TESKDB_EXPORT_FILE_H_

#include <cstdint>
#include <string>

#include "navdb/export_header.h"
#include "platform/file_handle.h"
#include "teskdb/record_stream.h"

class ExportFile {
 public:
  // Opens the export at `path` (absolute); `shown` is the name the user gave. Ends
  // the command (status 2) with "File not found: <shown>." when it cannot be opened,
  // as TESKAR says it.
  ExportFile(const std::string& path, const std::string& shown);

  const std::string& path() const { return path_; }
  int64_t length() const { return length_; }
  // False when the file is shorter than the header.
  bool HeaderComplete() const { return complete_; }
  const teskar::ExportHeader& header() const { return header_; }
  // The header's table name as UTF-8: up to its terminator, or all 32 bytes.
  std::string TableName() const;

  // For records of `recordSize` bytes (> 0): the whole records the file holds after
  // the header, and the bytes after the last of them.
  int64_t WholeRecords(int32_t recordSize) const;
  int64_t BytesAfterRecords(int32_t recordSize) const;
  // The records an import takes: as many as the header counts (none for a negative
  // count), at most as many as the file holds.
  int64_t ImportedRecords(int32_t recordSize) const;
  // "3576 bytes: the header and 13 records, as the header counts", or what differs.
  std::string LengthText() const;
  // True when the length is the header, then exactly the records the header counts.
  bool LengthFits() const;

  // The first `count` records of `recordSize` bytes.
  RecordStream Records(int32_t recordSize, int64_t count) const;

 private:
  std::string path_;
  teskar::platform::FileHandle file_;
  int64_t length_ = 0;
  bool complete_ = false;
  teskar::ExportHeader header_;
};

#endif  // TESKDB_EXPORT_FILE_H_
