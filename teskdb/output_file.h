// A file that teskdb writes for the user (an export, a page): written under a
// temporary name beside its target and renamed over the target only once it is
// complete, so that a failed or interrupted command leaves the target as it was.

#ifndef TESKDB_OUTPUT_FILE_H_
#define TESKDB_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

class OutputFile {
 public:
  // Opens the temporary file for `target` (an absolute library path); `shown` is the
  // name the user gave, for messages. Ends the command (status 2) when it cannot.
  OutputFile(const std::string& target, const std::string& shown);
  // Removes the temporary file unless Commit() put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends `size` bytes. Ends the command (status 2) when the write fails.
  void Write(const void* bytes, size_t size);
  // Writes `size` bytes at byte `offset`, then goes on appending at the end.
  void WriteAt(int64_t offset, const void* bytes, size_t size);
  // Puts the bytes on disk and renames the file over the target. Ends the command
  // (status 2) when that fails; the target is then as it was.
  void Commit();

 private:
  [[noreturn]] void Fail() const;

  std::string target_;
  std::string temporary_;
  std::string shown_;
  platform::FileHandle file_;
  bool committed_ = false;
};

#endif  // TESKDB_OUTPUT_FILE_H_
