// One directory entry of a mounted or written archive, as the archive holds it in
// memory: where the entry's bytes lie in the archive file and, for the extended
// layout, the packed file's time stamp and checksum. The name lives in the owning
// archive's NamePool and is valid as long as that archive.

#ifndef ARCHIVE_POD_ENTRY_H_
#define ARCHIVE_POD_ENTRY_H_

#include <cstdint>

namespace teskar {

class PodArchive;

class PodEntry {
 public:
  // No name, zero size, offset, time and checksum, no owner.
  PodEntry() = default;
  // Copies name pointer, size, offset, time and checksum; the new entry has no owner.
  PodEntry(const PodEntry& other);
  // Copies name pointer, size, offset, time and checksum; keeps this entry's owner.
  PodEntry& operator=(const PodEntry& other);

  // Copies the name and its terminator into `buffer`, which must hold 64 bytes
  // (names are at most 63 characters). Leaves the buffer as it was when the entry has
  // no name.
  void GetName(char* buffer) const;

  const char* Name() const { return name_; }
  uint32_t Size() const { return size_; }
  uint32_t Offset() const { return offset_; }
  int32_t Time() const { return time_; }
  int32_t Checksum() const { return checksum_; }
  // The archive whose pool received the name of an extended entry; may be none.
  const PodArchive* Owner() const { return owner_; }

 private:
  friend class PodArchive;

  const char* name_ = nullptr;  // not owned
  uint32_t size_ = 0;
  uint32_t offset_ = 0;
  int32_t time_ = 0;
  int32_t checksum_ = 0;
  const PodArchive* owner_ = nullptr;
};

}  // namespace teskar

#endif  // ARCHIVE_POD_ENTRY_H_
