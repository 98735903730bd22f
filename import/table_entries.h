// An archive's entries as the files they stand for. Entries that name one file
// (in any letter case, with either separator, through "." components, as the
// platform layer matches names) are one file, whose bytes are the last such entry's,
// as unpacking the entries in turn would leave it. The import run and the import
// statement both find the table's data file and definition here, and read them
// where they lie in the archive.

#ifndef IMPORT_TABLE_ENTRIES_H_
#define IMPORT_TABLE_ENTRIES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "archive/pod_archive.h"

namespace teskar {

// The file an entry name stands for, spelled one way: its components upper-cased,
// '\' between them, "." components left out.
std::string FileOfName(const char* name);

class TableEntries {
 public:
  // The entries of the mounted `archive`.
  explicit TableEntries(const PodArchive& archive);

  uint32_t count() const { return static_cast<uint32_t>(files_.size()); }
  // The name of entry `i` as the archive gives it, and the file it stands for.
  const std::string& Name(uint32_t i) const { return names_[i]; }
  const std::string& File(uint32_t i) const { return files_[i]; }

  // False when some entry could not be unpacked below the installation: a name
  // that leaves it (archive/entry_name.h), that names the installation itself, or
  // a file that another entry needs as a folder.
  bool Unpackable() const { return unpackable_; }

  // The entry whose bytes the file `path` holds (the last entry standing for it), or
  // -1 when none does.
  int64_t EntryOf(const std::string& path) const;

 private:
  std::vector<std::string> names_;
  std::vector<std::string> files_;
  bool unpackable_ = true;
};

}  // namespace teskar

#endif  // IMPORT_TABLE_ENTRIES_H_
