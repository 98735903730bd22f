// A file that teskdb writes for the user (an export, a page): written into a new
// temporary file beside its target (platform/new_files.h) and renamed over the
// target only once it is complete, so that a failed or interrupted command leaves
// the target as it was. The output replaces only a regular file, and never one the
// installation needs: an output named like a device, a FIFO, a folder or a link, or
// like one of the installation's archives or its lock file, is refused before
// anything is written.

#ifndef TESKDB_OUTPUT_FILE_H_
#define TESKDB_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_handle.h"
#include "teskdb/installation.h"

class OutputFile {
 public:
  // Checks `target` (an absolute library path) and opens its temporary file; `shown`
  // is the name the user gave, for messages. Ends the command (status 2) when the
  // target is refused (see above; `installation` is the one the command reads) or
  // the temporary file cannot be made.
  OutputFile(const std::string& target, const std::string& shown, const Installation& installation);
  // Removes the temporary file unless Commit() put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends `size` bytes. Ends the command (status 2) when the write fails.
  void Write(const void* bytes, size_t size);
  // Writes `size` bytes at byte `offset`, then goes on appending at the end.
  void WriteAt(int64_t offset, const void* bytes, size_t size);
  // Puts the bytes on disk and renames the file over the target, which keeps the
  // permission bits of the file it replaces. Ends the command (status 2) when that
  // fails; the target is then as it was.
  void Commit();

 private:
  [[noreturn]] void Fail() const;

  std::string target_;
  std::string temporary_;
  std::string shown_;
  teskar::platform::FileHandle file_;
  bool committed_ = false;
};

#endif  // TESKDB_OUTPUT_FILE_H_
