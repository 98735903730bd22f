// Writing a new extended archive whose entries' sizes are known before their bytes.
// The directory is laid out first: names upper-cased and sorted by bytes, each entry
// at the offset the sizes before it give, each followed by a zero byte. Then the
// entries' bytes are written at those offsets (platform::WriteFileAt), in any order,
// each in pieces that threads of the pool form and sum while the calling thread
// writes them. Since every
// entry follows a zero byte (or nothing), an entry's part of the data checksum
// depends only on its own bytes and offset: the parts are joined in directory order
// when the directory is written, last.
//
// The archive is written into a new temporary file beside the target (see
// kTemporarySuffix in pod_archive.h), flushed, and renamed over the target in one
// step; until then the previous archive is untouched. Every file operation runs on
// the calling thread.

#ifndef ARCHIVE_ARCHIVE_WRITER_H_
#define ARCHIVE_ARCHIVE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "archive/pod_format.h"
#include "platform/file_handle.h"
#include "platform/stream_io.h"

namespace teskar {

// The bytes of one entry, in pieces of at most kWriterPiece bytes each.
struct EntryPieces {
  size_t count = 0;
  // The length of piece k; the lengths add up to the entry's size.
  std::function<size_t(size_t k)> length;
  // Fills piece k at `into` (which has room for the piece and 8 bytes more that it
  // may overwrite) and sets `*before` to the entry's byte before the piece (0 for
  // piece 0). False when the bytes cannot be had. Runs on any thread, several
  // pieces at once.
  std::function<bool(size_t k, uint8_t* into, uint8_t* before)> fill;
  // How many pieces are formed at once, a few ahead of the one being written; 0 for
  // the writer's own count. Pieces slow to form (gathered rather than copied) gain
  // from more.
  size_t inFlight = 0;
};

// The largest piece of EntryPieces: the pieces in which the builds hand over their
// index files.
constexpr size_t kWriterPiece = platform::kStreamPiece;

// One entry of the directory as written.
struct WrittenEntry {
  std::string name;  // upper-cased
  uint32_t size = 0;
  uint32_t offset = 0;
  int32_t time = 0;
  int32_t checksum = 0;
  size_t tag = 0;  // the caller's number for it
};

class ArchiveWriter {
 public:
  // One entry to lay out: its name, its size and the caller's number for it.
  struct Planned {
    std::string name;
    uint32_t size = 0;
    size_t tag = 0;
  };

  ArchiveWriter() = default;
  // Abandon().
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Lays out the archive `target` (an ".EPD" path) with `description` (cut to 255
  // characters) and `entries`, upper-cased and sorted by bytes (unsigned), then
  // creates its temporary file. `previous` names the archive whose permissions the
  // new one takes ("" for a new file's). False, with no file made, for a name longer
  // than 63 characters or an archive that would pass 4 GiB; false too when the
  // temporary file cannot be created.
  bool Begin(const std::string& target, const std::string& previous, const char* description,
             std::vector<Planned> entries);

  // The entries in directory order, with their offsets; times and checksums once
  // written.
  const std::vector<WrittenEntry>& entries() const { return entries_; }

  // Writes entry `index` (directory order) from `pieces`, then its zero byte, and
  // stamps it with the clock's time. False when a piece cannot be had, the lengths
  // do not add up to the entry's size, a write fails or an interrupt is requested
  // (foundation/safe_point.h). REQUIRES: Begin() succeeded.
  bool WriteEntry(size_t index, const EntryPieces& pieces);
  // Stamps entry `index` with `time` instead, for a copy of a disk file that keeps
  // the file's own time.
  void SetTime(size_t index, int32_t time) { entries_[index].time = time; }

  // Writes the header and directory, flushes the file, gives it the previous
  // archive's permissions and renames it over the target. False, with the temporary
  // file removed, when an entry was not written, a write, flush, close or rename
  // fails, or an interrupt is requested before the rename.
  bool Commit();

  // The temporary file, open for reading too: what WriteEntry() wrote may be read
  // back at its offsets (platform::ReadFileAt) while other entries are written.
  // Null unless Begin() succeeded.
  FILE* file() const { return file_.get(); }

  // The data checksum, once Commit() has succeeded.
  int32_t dataChecksum() const { return dataChecksum_; }

  // Closes and removes the temporary file, unless Commit() put it in place.
  void Abandon();

 private:
  std::string target_;
  std::string previous_;
  std::string temporary_;
  char description_[kEpdDescriptionField] = {};
  std::vector<WrittenEntry> entries_;
  std::vector<DataChecksum> parts_;
  std::vector<uint8_t> written_;
  platform::FileHandle file_;
  int32_t dataChecksum_ = 0;
};

}  // namespace teskar

#endif  // ARCHIVE_ARCHIVE_WRITER_H_
