// One parse of an archive's header and directory, and why an archive does not mount.
// Mounting (pod_archive.h) and teskdb's check of an archive both read a directory
// through ReadDirectory, so they refuse the same files for the same reasons: a
// header shorter than its layout, a directory that does not fit the file, a name that
// fills its field without a terminator, an entry whose bytes lie past the end of the
// file. Every count and offset is checked against the file's length before it is used.

#ifndef ARCHIVE_ARCHIVE_DIRECTORY_H_
#define ARCHIVE_ARCHIVE_DIRECTORY_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace teskar {

// Why an archive did not mount, and for a damaged entry, which one.
struct MountFailure {
  enum class Reason {
    kNone,               // mounted
    kNoSuchFile,         // neither the .EPD nor the .POD file is there
    kUnreadable,         // the file, or entry `entry` of its directory, cannot be read
    kHeaderTooShort,     // fewer bytes than the layout's header
    kDirectoryTooLarge,  // `entryCount` entries reach past the end of the file
    kNameUnterminated,   // entry `entry`'s name fills its field without a terminator
    kEntryPastEnd,       // entry `entry`'s bytes, `size` at `offset`, pass the file's end
    kNoMemory,           // the directory could not be held in memory
  };
  static constexpr uint32_t kNoEntry = UINT32_MAX;

  Reason reason = Reason::kNone;
  uint32_t entry = kNoEntry;  // the directory entry concerned, or kNoEntry
  uint32_t entryCount = 0;    // as the header gives it, once the header was read
  uint64_t offset = 0;        // the entry's offset, as its directory entry gives it
  uint64_t size = 0;          // the entry's size, likewise
  int64_t fileSize = -1;      // the archive file's length, when known
};

// The header's fields, either layout.
struct DirectoryHeader {
  bool extended = false;
  uint32_t magic = 0;            // extended layout only; not checked
  const char* description = "";  // not terminated: `descriptionLength` characters
  size_t descriptionLength = 0;  // at most 255
  uint32_t entryCount = 0;
  uint32_t reserved = 0;     // extended layout only
  int32_t dataChecksum = 0;  // extended layout only
};

// One sound directory entry.
struct DirectoryEntry {
  const char* name = "";  // not terminated: `nameLength` characters
  size_t nameLength = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
  int32_t time = 0;      // extended layout only
  int32_t checksum = 0;  // extended layout only
};

// What a reader of a directory does with it. Each call returns false to stop the
// parse there.
class DirectoryReader {
 public:
  virtual ~DirectoryReader() = default;
  // Once, when the header was read and the directory fits the file.
  virtual bool OnHeader(const DirectoryHeader& header) = 0;
  // For each sound entry, in directory order; `entry` lives until the call returns.
  virtual bool OnEntry(uint32_t index, const DirectoryEntry& entry) = 0;
  // For each fault. After a fault of the header or the directory as a whole (no entry
  // named) the parse stops whatever this returns; after one of an entry, it goes on
  // with that entry's other checks and the next entry unless this returns false.
  virtual bool OnDamage(const MountFailure& failure) = 0;
};

// Reads the header and directory of the archive open in `file`, `fileSize` bytes
// long (-1 when unknown: the file counts as unreadable), in the extended layout or
// the plain one. True when every entry was sound and no call asked to stop. Leaves
// `file` positioned anywhere.
bool ReadDirectory(FILE* file, int64_t fileSize, bool extended, DirectoryReader* reader);

}  // namespace teskar

#endif  // ARCHIVE_ARCHIVE_DIRECTORY_H_
