// The one pass of an import run from the table's archive to its new archive. The
// table's data file and definition are read where they lie in the mounted archive;
// the export is merged into the data file in memory (navdb/export_import.h); the
// indexes are built from the merged table (navdb/table_rebuild.h); and every entry
// of the new archive is written straight into its temporary file, at the offset
// laid out for it (archive/archive_writer.h). No file of the table is written
// anywhere else.
//
// The new archive is the one that unpacking the entries, importing on the files
// and packing them again would give: the same entries and names, the same bytes,
// each entry stamped with the clock when it is written.

#ifndef IMPORT_ARCHIVE_PASS_H_
#define IMPORT_ARCHIVE_PASS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/pod_archive.h"
#include "foundation/report.h"
#include "import/run_result.h"
#include "import/table_entries.h"
#include "navdb/table_bytes.h"
#include "navdb/table_kind.h"
#include "platform/file_handle.h"

namespace teskar {

class ArchivePass {
 public:
  // REQUIRES: `reporter` outlives the object.
  ArchivePass(const TableKind& kind, Reporter* reporter);
  ~ArchivePass();
  ArchivePass(const ArchivePass&) = delete;
  ArchivePass& operator=(const ArchivePass&) = delete;

  // Mounts the archive at `archivePath` (absolute) and reads its entries, reporting
  // the step "Extracting files from %s pod file...". Ends the run (the result) when
  // the archive is missing (quietly), damaged or unreadable, may not be replaced,
  // names a file the run must not overwrite (`exportPath` among them) or one that
  // could not be unpacked, lacks the table's data file or definition, or on an
  // interrupt; none to go on.
  std::optional<RunResult> Open(const std::string& archivePath, const char* exportPath);

  // The record size the data file's header gives, or 0 when the header does not
  // fit the file. REQUIRES: Open() let the run go on.
  int32_t ItemSize() const;

  // Imports the export at `exportFile` (absolute) into the table and writes the new
  // archive in place of the old one, with the steps and texts of the run. Returns
  // how the run ended. REQUIRES: Open() let the run go on.
  RunResult Import(const char* exportFile);

 private:
  const TableKind& kind_;
  Reporter* reporter_;
  std::string archivePath_;
  std::unique_ptr<PodArchive> source_;
  std::unique_ptr<TableEntries> entries_;
  platform::FileHandle file_;
  char description_[256] = {};
  std::unique_ptr<TableBytes> data_;
  std::unique_ptr<TableBytes> definition_;
};

}  // namespace teskar

#endif  // IMPORT_ARCHIVE_PASS_H_
