/*
 * Clamps each read to the size_ bytes from base_, so reading an archive entry stops before
 * whatever follows it.
 */
#include "navdb/table_bytes.h"

#include "platform/files.h"

namespace teskar {

size_t FileBytes::ReadAt(int64_t offset, void* into, size_t size) const {
  if (offset < 0 || size_ < 0 || offset >= size_) return 0;
  if (static_cast<uint64_t>(size_ - offset) < size) size = static_cast<size_t>(size_ - offset);
  return platform::ReadFileAt(file_, base_ + offset, into, size);
}

}  // namespace teskar
