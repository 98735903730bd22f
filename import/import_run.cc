// The import run: the one code path from an export file to a rebuilt table archive.
// The archive on disk is the user's only copy of the table. So the run refuses to
// repack anything it could not unpack in full, and reports a failed repack instead
// of success; the previous archive then stays as it was.

#include "import/import_run.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "archive/pod_archive.h"
#include "foundation/dlist.h"
#include "foundation/dstring.h"
#include "foundation/dstring_list.h"
#include "foundation/report.h"
#include "foundation/safe_point.h"
#include "import/import_statement.h"
#include "import/run_folder.h"
#include "navdb/db_table.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "navdb/table_names.h"
#include "navdb/table_rebuild.h"
#include "platform/file_handle.h"
#include "platform/file_probe.h"
#include "platform/files.h"
#include "platform/install_lock.h"
#include "platform/working_folder.h"

namespace teskar {

namespace {

constexpr char kCorruptExport[] = "Corrupt database import file.";
constexpr char kInterrupted[] = "Import interrupted.";
constexpr char kNotEnoughMemory[] = "Not enough memory.";
constexpr char kCannotExtract[] = "Cannot extract files from %s pod file.";

// What a run has put on disk and what it holds, let go in one place: every way a run
// ends goes through CleanUp, so none can leave files or the lock behind.
struct RunFiles {
  DStringList extracted;  // the archive's entries, in its order
  RunFolder folder;       // every file the run unpacks, rewrites or builds
  platform::InstallLock lock;

  // Removes the run folder with everything in it, then lets the lock go before any
  // message box can keep the next run waiting for a click. The run deletes nothing
  // else by name: no entry of the archive can make it delete a file of the
  // installation.
  void CleanUp() {
    folder.Remove();
    lock.Release();
  }
};

// How a run ends: its steps decide, and ImportRun returns it after the clean-up.
struct RunEnd : RunResult {
  static RunEnd Of(Outcome outcome, std::string text = "") {
    RunEnd end;
    end.outcome = outcome;
    end.text = std::move(text);
    return end;
  }
  static RunEnd Fatal(const char* format, const DString& displayName) {
    char text[128];
    snprintf(text, sizeof text, format, displayName.CStr());
    return Of(kFailed, text);
  }
};

const RunEnd kInterruptedEnd = RunEnd::Of(RunResult::kFailed, kInterrupted);

// Takes the installation's lock, waiting for another run to end when one holds it.
// A lock file that cannot be used (a folder, a link, a file this user may not write)
// ends the run before it changes anything: without the lock, runs started together
// tear the archives. Only a file system that has no locks at all lets the run go on
// without one. None to go on.
std::optional<RunEnd> TakeInstallLock(platform::InstallLock* lock, Reporter* reporter) {
  platform::LockState state = lock->TryTake(".");
  if (state == platform::LockState::kBusy) {
    reporter->ReportStep("Waiting for another import to end...");
    state = lock->Wait();
  }
  if (state == platform::LockState::kInterrupted) return kInterruptedEnd;
  if (state == platform::LockState::kRefused) {
    return RunEnd::Of(RunResult::kFailed, "Cannot use the lock file " + lock->ShownPath() + ".");
  }
  return std::nullopt;
}

// `path`, relative to the installation (the working folder), made absolute: from the
// extraction on, relative paths name files of the run folder.
std::string InstalledPath(const char* path) { return platform::AbsolutePath(path); }

// True when the run folder holds the two files the import works on: the table's
// definition and its data file. An archive without them has nothing to import into.
bool HoldsTable(const TableKind& kind) {
  const std::string data = kind.dataFile;
  return platform::FileSize(data.c_str()) >= 0 &&
         platform::FileSize(DefinitionPathBeside(data).c_str()) >= 0;
}

// The names of the archive's entries into `files`, its description into
// `description`, and every entry extracted into the run folder, which is then the
// base of relative paths. Returns the end of the run when the archive is missing
// (quietly), damaged or unreadable, may not be replaced, names a file the run must
// not overwrite, lacks the table's files, or when the extraction is incomplete or
// interrupted; none to go on.
std::optional<RunEnd> Unpack(const TableKind& kind, const DString& displayName,
                             const std::string& archivePath, const char* exportPath,
                             RunFiles* files, char* description, Reporter* reporter) {
  PodArchive source(archivePath.c_str());
  if (!source.IsMounted()) {
    // Only an archive that is in neither form ends quietly: one that is there but
    // cannot be read or mounted is damaged, and the user must hear of it. Without a
    // file handle left, the run cannot even tell, and says so too.
    if (!ArchiveExists(archivePath) && platform::CanOpenMoreFiles()) {
      return RunEnd::Of(RunResult::kNothingToDo);
    }
    return RunEnd::Fatal(kCannotExtract, displayName);
  }
  // A read-only archive is the user's way of keeping a table as it is.
  if (!platform::MayReplace(source.FilePath())) {
    return RunEnd::Fatal("Cannot rebuild %s pod file.", displayName);
  }
  source.GetDescription(description);
  bool protectedName = false;
  for (uint32_t i = 0; i < source.EntryCount(); ++i) {
    PodEntry entry;
    char name[64] = {};
    if (source.GetEntry(i, &entry)) entry.GetName(name);
    files->extracted.Append(new DString(name));
    if (NamesProtectedFile("", name, exportPath)) protectedName = true;
  }
  char step[128];
  snprintf(step, sizeof step, "Extracting files from %s pod file...", displayName.CStr());
  reporter->ReportStep(step);
  if (protectedName) return RunEnd::Fatal(kCannotExtract, displayName);
  if (!files->folder.Make()) return RunEnd::Fatal(kCannotExtract, displayName);
  files->folder.Enter();
  if (!source.ExtractAll()) {
    if (InterruptRequested()) return kInterruptedEnd;
    return RunEnd::Fatal(kCannotExtract, displayName);
  }
  if (!HoldsTable(kind)) return RunEnd::Fatal(kCannotExtract, displayName);
  return std::nullopt;
}

// The export's records folded into the extracted table, and the indexes of the
// table it changed rebuilt. An index the archive did not hold is rebuilt all the
// same; it is not packed (the new archive holds what the old one held) and goes with
// the run folder.
void ImportRecords(const char* exportPath, DexImporter* importer) {
  Reporter* reporter = importer->reporter();
  // The extracted table is a scratch copy: what must survive a crash is the archive,
  // which is written and flushed at the end, or else left as it was.
  importer->SetDurableTables(false);
  reporter->ReportStep("Importing .DEX file into database records...");
  const int flags = importer->ImportDex(exportPath);
  if (flags != 0) {
    for (uint8_t flag : kRebuildFlagOrder) {
      if ((flags & flag) == 0) continue;
      if (AtSafePoint()) break;
      const TableKind* rebuilt = TableKindByFlag(flag);
      if (rebuilt != nullptr) RebuildTableIndexes(*rebuilt, importer);
    }
  }
}

// The run from the export's header on, up to the new archive in place.
RunEnd Steps(const char* exportPath, const ExportHeader& header, RunFiles* files,
             Reporter* reporter) {
  // A name that fills its field without a terminator matches no table.
  const TableKind* kind =
      header.HasTerminatedName() ? TableKindByHeaderName(header.tableName) : nullptr;
  if (kind == nullptr) return RunEnd::Of(RunResult::kNothingToDo);
  const DString displayName(kind->displayName);
  // Held from before the archive is mounted until the run folder is gone: a run that
  // mounted an archive another run then replaced would read it at stale offsets.
  if (std::optional<RunEnd> end = TakeInstallLock(&files->lock, reporter)) return *end;
  if (AtSafePoint()) return kInterruptedEnd;
  // No other run is under way now: whatever has a run's form was left by one that
  // was killed.
  RemoveLeftovers();

  const std::string archivePath = InstalledPath(kind->archivePath);
  const std::string exportFile = InstalledPath(exportPath);
  if (archivePath.empty() || exportFile.empty()) {
    return RunEnd::Fatal(kCannotExtract, displayName);
  }
  char description[256] = {};
  if (std::optional<RunEnd> end =
          Unpack(*kind, displayName, archivePath, exportPath, files, description, reporter)) {
    return *end;
  }
  if (AtSafePoint()) return kInterruptedEnd;

  int32_t itemSize;
  {
    DbTable table(header.tableName, nullptr);
    itemSize = table.header().itemSize;
  }
  if (const char* error =
          CheckExportSize(itemSize, header, ProbeFileSize("", exportFile.c_str()))) {
    return RunEnd::Of(RunResult::kCheckFailed, error);
  }
  DexImporter importer;
  importer.SetReporter(reporter);
  ImportRecords(exportFile.c_str(), &importer);
  if (AtSafePoint()) return kInterruptedEnd;

  char step[128];
  snprintf(step, sizeof step, "Rebuilding %s pod file...", displayName.CStr());
  reporter->ReportStep(step);
  // Files that could not be written in full would be packed as if they were sound:
  // the previous archive stays instead.
  bool written = !importer.WriteFailed();
  if (written) {
    PodArchive rebuilt;
    written = rebuilt.WriteEpd(archivePath.c_str(), description, &files->extracted);
  }
  if (!written) {
    if (InterruptRequested()) return kInterruptedEnd;
    return RunEnd::Fatal("Cannot rebuild %s pod file.", displayName);
  }
  // The new archive is in place: from here on an interrupt changes nothing, and the
  // run ends as it would have.
  return RunEnd::Of(RunResult::kCompleted);
}

// Steps, with running out of memory anywhere in them (on the pool's threads too,
// which pass it back) turned into an end of its own. The objects of the steps are
// gone by then, so the run folder can be removed.
RunEnd GuardedSteps(const char* exportPath, const ExportHeader& header, RunFiles* files,
                    Reporter* reporter) {
  try {
    return Steps(exportPath, header, files, reporter);
  } catch (const std::bad_alloc&) {
    return RunEnd::Of(RunResult::kFailed, kNotEnoughMemory);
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
      return RunEnd::Of(RunResult::kFailed, text);
    }
    reporter->ReportHeading(exportPath);
    headerComplete = ReadExportHeader(exportFile.get(), &header);
  }
  RunFiles files;
  // Fewer than 40 bytes: the table name and sizes were never read in full, so
  // nothing of the installation is touched.
  RunEnd end = headerComplete ? GuardedSteps(exportPath, header, &files, reporter)
                              : RunEnd::Of(RunResult::kCheckFailed, kCorruptExport);
  files.CleanUp();
  return std::move(end);
}

}  // namespace teskar
