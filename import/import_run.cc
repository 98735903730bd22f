// The import run: the one code path from an export file to a rebuilt table archive.
// The archive on disk is the user's only copy of the table. So the run refuses an
// archive it could not have unpacked in full, and reports a failed write of the new
// archive instead of success; the previous archive then stays as it was.

#include "import/import_run.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "foundation/report.h"
#include "foundation/safe_point.h"
#include "import/archive_pass.h"
#include "import/import_statement.h"
#include "import/run_folder.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "platform/file_handle.h"
#include "platform/file_probe.h"
#include "platform/install_lock.h"
#include "platform/working_folder.h"

namespace teskar {

namespace {

// What a run holds, let go in one place: every way a run ends goes through
// CleanUp, so none can leave the lock behind.
struct RunFiles {
  platform::InstallLock lock;

  // Lets the lock go before any message box can keep the next run waiting for a
  // click. The run deletes nothing by name but its own temporary archive and what
  // killed runs left: no entry of the archive can make it delete a file of the
  // installation.
  void CleanUp() { lock.Release(); }
};

const RunResult kInterruptedEnd = RunResult::Of(RunResult::kFailed, kInterruptedText);

// Takes the installation's lock, waiting for another run to end when one holds it.
// A lock file that cannot be used (a folder, a link, a file this user may not write)
// ends the run before it changes anything: without the lock, runs started together
// tear the archives. Only a file system that has no locks at all lets the run go on
// without one. None to go on.
std::optional<RunResult> TakeInstallLock(platform::InstallLock* lock, Reporter* reporter) {
  platform::LockState state = lock->TryTake(".");
  if (state == platform::LockState::kBusy) {
    reporter->ReportStep("Waiting for another import to end...");
    state = lock->Wait();
  }
  if (state == platform::LockState::kInterrupted) return kInterruptedEnd;
  if (state == platform::LockState::kRefused) {
    return RunResult::Of(RunResult::kFailed, "Cannot use the lock file " + lock->ShownPath() + ".");
  }
  return std::nullopt;
}

// `path`, relative to the installation (the working folder), made absolute.
std::string InstalledPath(const char* path) { return platform::AbsolutePath(path); }

// The run from the export's header on, up to the new archive in place.
RunResult Steps(const char* exportPath, const ExportHeader& header, RunFiles* files,
                Reporter* reporter) {
  // A name that fills its field without a terminator matches no table.
  const TableKind* kind =
      header.HasTerminatedName() ? TableKindByHeaderName(header.tableName) : nullptr;
  if (kind == nullptr) return RunResult::Of(RunResult::kNothingToDo);
  // Held from before the archive is mounted until the run has ended: a run that
  // mounted an archive another run then replaced would read it at stale offsets.
  if (std::optional<RunResult> end = TakeInstallLock(&files->lock, reporter)) return *end;
  if (AtSafePoint()) return kInterruptedEnd;
  // No other run is under way now: whatever has a run's form was left by one that
  // was killed.
  RemoveLeftovers();

  const std::string archivePath = InstalledPath(kind->archivePath);
  const std::string exportFile = InstalledPath(exportPath);
  if (archivePath.empty() || exportFile.empty()) {
    return RunResult::Failed(kCannotExtractText, kind->displayName);
  }
  ArchivePass pass(*kind, reporter);
  if (std::optional<RunResult> end = pass.Open(archivePath, exportPath)) {
    return *end;
  }
  if (AtSafePoint()) return kInterruptedEnd;
  if (const char* error =
          CheckExportSize(pass.ItemSize(), header, ProbeFileSize("", exportFile.c_str()))) {
    return RunResult::Of(RunResult::kCheckFailed, error);
  }
  return pass.Import(exportFile.c_str());
}

// Steps, with running out of memory anywhere in them (on the pool's threads too,
// which pass it back) turned into an end of its own. The objects of the steps,
// the temporary archive among them, are gone by then.
RunResult GuardedSteps(const char* exportPath, const ExportHeader& header, RunFiles* files,
                       Reporter* reporter) {
  try {
    return Steps(exportPath, header, files, reporter);
  } catch (const std::bad_alloc&) {
    return RunResult::Of(RunResult::kFailed, kNotEnoughMemoryText);
  }
}

}  // namespace

RunResult ImportRun(const char* exportPath, Reporter* reporter) {
  ExportHeader header;
  bool headerComplete;
  {
    platform::FileHandle exportFile(exportPath, "rb");
    if (!exportFile) {
      char text[600];
      snprintf(text, sizeof text, "File not found: %s.", exportPath);
      return RunResult::Of(RunResult::kFailed, text);
    }
    reporter->ReportHeading(exportPath);
    headerComplete = ReadExportHeader(exportFile.get(), &header);
  }
  RunFiles files;
  // Fewer than 40 bytes: the table name and sizes were never read in full, so
  // nothing of the installation is touched.
  RunResult end = headerComplete ? GuardedSteps(exportPath, header, &files, reporter)
                                 : RunResult::Of(RunResult::kCheckFailed, kCorruptExportText);
  files.CleanUp();
  return end;
}

}  // namespace teskar
