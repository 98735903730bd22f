// An archive of the simulator's files: a directory of named entries followed by the
// entries' bytes, in the plain (.POD) or extended (.EPD) layout of pod_format.h.
// Mounting reads only the directory; ExtractAll streams each entry from the archive
// file to disk, and WriteEpd streams disk files into a new extended archive, so
// memory does not grow with the size of the files. No stream stays open between
// calls. Paths are the library's own ('\' separators, relative to the working folder).
//
// The archive is the user's only copy of a table, so both directions say whether
// they worked in full. Extraction refuses names that would leave the working folder
// and reports any entry it could not write whole. Writing builds the new archive
// beside the old one and puts it in place by one atomic rename, or not at all.

#ifndef ARCHIVE_POD_ARCHIVE_H_
#define ARCHIVE_POD_ARCHIVE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_directory.h"
#include "archive/checksum.h"
#include "archive/name_pool.h"
#include "archive/pod_entry.h"
#include "archive/pod_format.h"
#include "foundation/dlist.h"
#include "foundation/dstring.h"

namespace teskar {

// The temporary file of an archive under construction is the target's name, this
// infix, letters and digits (platform/new_files.h) and this suffix:
// "AIRPORT.EPD-x7Qa2B.TMP~". An archive's entries lie below the installation, never
// beside the archives with such a name.
constexpr char kTemporaryInfix[] = "-";
constexpr char kTemporarySuffix[] = ".TMP~";

// True when `name` (a file name without folder, any case) has the form of such a
// temporary file, as one left by a run that was killed.
bool IsTemporaryArchiveName(const std::string& name);

class PodArchive {
 public:
  // An empty archive: no path, empty description, no entries, not mounted. The
  // object WriteEpd is called on.
  PodArchive();
  // The empty archive, then Mount(path).
  explicit PodArchive(const char* path);
  PodArchive(const PodArchive&) = delete;
  PodArchive& operator=(const PodArchive&) = delete;
  virtual ~PodArchive();

  // Starts over as an empty archive, then mounts the archive that `path` names: the
  // path with its extension (a last '.' with no '\' after it) replaced by ".EPD" is
  // tried first, then by ".POD". The path becomes the name last tried, upper-cased.
  // Stays unmounted, without a message, when neither opens, or when the file is
  // damaged. Damaged means a header or directory shorter than its layout, a
  // directory that does not fit the file, an entry whose bytes lie beyond the end of
  // the file, or a name that fills its field without a terminator
  // (archive_directory.h). mountFailure() then says which.
  void Mount(const char* path);
  bool IsMounted() const { return (flags_ & kMounted) != 0; }
  // Why the last Mount left the archive unmounted: the first fault found, with the
  // entry and its offsets when it is an entry's. Reason kNone when the archive is
  // mounted or was never mounted.
  const MountFailure& mountFailure() const { return mountFailure_; }

  uint32_t EntryCount() const { return entryCount_; }
  // Copies the entry at `index` into `entry` (whose owner stays its own). False when
  // there is no directory or `index` is not below EntryCount().
  bool GetEntry(uint32_t index, PodEntry* entry) const;
  // Copies the description and its terminator into `buffer`, which must hold 256
  // bytes; returns the bytes copied (length + 1).
  uint32_t GetDescription(char* buffer) const;
  // The path as Mount or WriteEpd left it; empty when there is none.
  const char* Path() const { return path_.c_str(); }
  // The file Mount opened (or last tried), spelled as it was tried, not upper-cased;
  // empty when neither form could be opened.
  const char* FilePath() const { return filePath_.c_str(); }
  uint32_t Reserved() const { return reserved_; }
  uint32_t Magic() const { return magic_; }
  uint32_t DataChecksumValue() const { return static_cast<uint32_t>(dataChecksum_); }

  // Writes every entry to the disk file its name gives, relative to the path base
  // (platform/path_base.h: the working folder, or an import's run folder), creating
  // missing folders on the way; an existing file is overwritten (never through a
  // link, platform/files.h).
  // An entry whose name would lead outside the working folder (see entry_name.h:
  // absolute, a drive or other ':', a "..", empty or dots-only component) is not
  // written, nor are folders made for it. Returns true only when the archive is
  // mounted, its file opens again and every entry was written in full. A refused
  // name, a file that cannot be created, a short read or a failed write or close
  // make it false; the other entries are still written. An interrupt
  // (foundation/safe_point.h) stops it at once, part way through an entry, and makes
  // it false.
  bool ExtractAll();

  // Builds an extended archive at `path` with its extension replaced by ".EPD" (as
  // Mount forms it; ".EPD" is appended when there is none) from the disk files that
  // `names` lists. First upper-cases every name in place, sorts the list by bytes
  // (unsigned), and removes from it, and destroys unless the list borrows its items,
  // every name that names no file. The description is cut to 255 characters.
  //
  // The archive is written whole into a new temporary file beside the target (see
  // kTemporarySuffix), flushed to disk and then renamed over the target in one step. Returns true
  // only when the new archive is in place. On any failure the temporary file is removed and the
  // previous archive is left exactly as it was. The failures:
  //  - a listed file or folder that is there but cannot be read;
  //  - a name longer than 63 characters;
  //  - a temporary file that cannot be created;
  //  - a write, flush, close or rename that fails;
  //  - a listed file that vanishes or reads short;
  //  - an archive that would pass 4 GiB;
  //  - an interrupt requested before the rename.
  // The new archive takes the permission bits, owner and group of the one it
  // replaces, or of the ".POD" beside it, where the system lets it.
  bool WriteEpd(const char* path, const char* description, DList<DString>* names);

 private:
  static constexpr uint32_t kMounted = 1;

  // Back to the empty archive.
  void Reset();
  // Entries and pool for `count` names of at most `nameBytes` bytes each; false when
  // they cannot be had.
  bool Allocate(uint32_t count, size_t nameBytes);
  class DirectoryLoader;
  std::string path_;
  std::string filePath_;
  char description_[kEpdDescriptionField];
  uint32_t entryCount_;
  uint32_t reserved_;
  int32_t dataChecksum_;
  uint32_t magic_;
  uint32_t flags_;
  NamePool names_;
  PodEntry* entries_;  // entryCount_ entries, or null
  MountFailure mountFailure_;
};

}  // namespace teskar

#endif  // ARCHIVE_POD_ARCHIVE_H_
