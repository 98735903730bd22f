/*
 * Closes a platform stream once, through Close or else the destructor; Close clears the pointer to
 * ensure this.
 */
#include "teskdb/file_handle.h"

#include "platform/files.h"

FileHandle::FileHandle(const std::string& path, const char* mode)
    : file_(platform::OpenFile(path.c_str(), mode)) {}

FileHandle::~FileHandle() { Close(); }

bool FileHandle::Close() {
  if (file_ == nullptr) return false;
  bool closed = platform::CloseFile(file_);
  file_ = nullptr;
  return closed;
}
