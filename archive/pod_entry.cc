// Directory entries of an archive.

#include "archive/pod_entry.h"

#include <cstddef>
#include <cstring>

namespace teskar {

namespace {
constexpr size_t kMaxNameLength = 63;
}  // namespace

PodEntry::PodEntry(const PodEntry& other)
    : name_(other.name_),
      size_(other.size_),
      offset_(other.offset_),
      time_(other.time_),
      checksum_(other.checksum_),
      owner_(nullptr) {}

PodEntry& PodEntry::operator=(const PodEntry& other) {
  name_ = other.name_;
  size_ = other.size_;
  offset_ = other.offset_;
  time_ = other.time_;
  checksum_ = other.checksum_;
  return *this;
}

void PodEntry::GetName(char* buffer) const {
  if (name_ == nullptr) return;
  // Names are checked to fit their field when they enter a pool; the bound keeps a
  // caller's buffer safe all the same.
  size_t length = 0;
  while (length < kMaxNameLength && name_[length] != '\0') ++length;
  memcpy(buffer, name_, length);
  buffer[length] = '\0';
}

}  // namespace teskar
