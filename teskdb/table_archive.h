// A table's archive in the installation, read where it lies. The library mounts it
// (PodArchive), so teskdb accepts exactly the archives the import accepts; the
// entries' bytes are then read by position straight from the archive file, which
// stays open, read-only, as long as the object. Nothing is unpacked into the
// installation.

#ifndef TESKDB_TABLE_ARCHIVE_H_
#define TESKDB_TABLE_ARCHIVE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/pod_archive.h"
#include "navdb/table_kind.h"
#include "platform/file_handle.h"
#include "teskdb/installation.h"

class TableArchive {
 public:
  enum class State {
    kMissing,  // neither the .EPD nor the .POD file is there
    kDamaged,  // the file is there but the library does not mount it
    kMounted,
  };

  // Mounts the archive of `kind`, the extended layout tried first, as the import
  // does. Does not end the command: see state().
  TableArchive(const Installation& installation, const teskar::TableKind& kind);
  TableArchive(const TableArchive&) = delete;
  TableArchive& operator=(const TableArchive&) = delete;

  State state() const { return state_; }
  const teskar::TableKind& kind() const { return kind_; }
  // True for the extended layout (.EPD), which carries checksums.
  bool Extended() const { return extended_; }
  // The archive as the installation names it: "system\airport.epd", or
  // "system\airport.pod" when only the plain layout is there.
  const std::string& ShownName() const { return shownName_; }
  // The archive file as a library path, for reading it through the platform layer.
  const std::string& FilePath() const { return filePath_; }

  // REQUIRES: state() == State::kMounted, for all below.
  const teskar::PodArchive& archive() const { return archive_; }
  uint32_t EntryCount() const { return archive_.EntryCount(); }
  teskar::PodEntry Entry(uint32_t index) const;
  std::string EntryName(uint32_t index) const;
  // The entry named `name`, letter case aside (the last, when several are); -1 when
  // there is none.
  int FindEntry(const std::string& name) const;
  // Reads `size` bytes at `offset` of the archive file; false when fewer were read.
  bool ReadAt(int64_t offset, void* into, size_t size) const;
  // Reads `size` bytes at `offset` inside entry `index`; false when they do not lie
  // inside the entry or cannot be read.
  bool ReadEntry(uint32_t index, int64_t offset, void* into, size_t size) const;
  // The archive file, open for reading by position (platform::ReadFileAt).
  FILE* stream() const { return file_.get(); }
  // Writes entry `index` to the file `path` (a library path), in the library's pieces
  // (archive/piece_copy.h). False when it cannot be written in full; ends the command
  // (130) when the user asks to stop.
  bool CopyEntry(uint32_t index, const std::string& path) const;

 private:
  const teskar::TableKind& kind_;
  State state_ = State::kMissing;
  bool extended_ = false;
  std::string shownName_;
  std::string filePath_;
  teskar::PodArchive archive_;
  teskar::platform::FileHandle file_;
};

// The archive of `kind`, ending the command (status 2) when it is missing or
// damaged.
class MountedArchive : public TableArchive {
 public:
  MountedArchive(const Installation& installation, const teskar::TableKind& kind);
};

#endif  // TESKDB_TABLE_ARCHIVE_H_
