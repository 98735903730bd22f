// A stream opened through the platform layer and closed when the object goes. So a
// command that ends early through CommandEnd leaves no file open: Windows will not
// remove the scratch folder while a file in it is open.

#ifndef TESKDB_FILE_HANDLE_H_
#define TESKDB_FILE_HANDLE_H_

#include <cstdio>
#include <string>

class FileHandle {
 public:
  FileHandle() = default;
  // Opens `path` (a library path) with `mode`; see get() for the outcome.
  FileHandle(const std::string& path, const char* mode);
  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // The stream, or null when it did not open.
  FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // Closes the stream now; false when the close (and so the last write) failed.
  bool Close();

 private:
  FILE* file_ = nullptr;
};

#endif  // TESKDB_FILE_HANDLE_H_
