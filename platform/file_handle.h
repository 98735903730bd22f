// A stream opened through the file layer (files.h) that closes itself. A function
// with many ways out then has one clean-up path: whichever way it leaves, its files
// are closed, in the reverse order of their opening.

#ifndef PLATFORM_FILE_HANDLE_H_
#define PLATFORM_FILE_HANDLE_H_

#include <cstdio>
#include <string>

namespace teskar {

namespace platform {

class FileHandle {
 public:
  FileHandle() = default;
  // Opens `path` (a library path) with `mode` through OpenFile; see get().
  FileHandle(const char* path, const char* mode);
  FileHandle(const std::string& path, const char* mode) : FileHandle(path.c_str(), mode) {}
  // Takes over a stream opened elsewhere (PodOpen), or null.
  explicit FileHandle(FILE* file) : file_(file) {}
  FileHandle(FileHandle&& other) noexcept : file_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  // Closes the stream when it is still open.
  ~FileHandle() { Close(); }

  // The stream, or null when it did not open or was closed.
  FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

  // Closes the stream now, through CloseFile; false when the close (and so the
  // last write) failed, or when no stream was open.
  bool Close();

 private:
  FILE* Release() {
    FILE* file = file_;
    file_ = nullptr;
    return file;
  }

  FILE* file_ = nullptr;
};

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_FILE_HANDLE_H_
