#include "platform/file_handle.h"

#include "platform/files.h"

namespace teskar {

namespace platform {

FileHandle::FileHandle(const char* path, const char* mode) : file_(OpenFile(path, mode)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = other.Release();
  }
  return *this;
}

bool FileHandle::Close() {
  if (file_ == nullptr) return false;
  // Emptied before the close, so the destructor never retries a failed one.
  return CloseFile(Release());
}

}  // namespace platform

}  // namespace teskar
