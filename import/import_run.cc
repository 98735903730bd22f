// The import run: the one road from an export file to a rebuilt table archive. The
// archive on disk is the user's only copy of the table, so the run refuses to repack
// anything it could not unpack in full, and reports a failed repack instead of
// success; the previous archive then stays as it was.

#include "import/import_run.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/entry_name.h"
#include "archive/pod_archive.h"
#include "foundation/dlist.h"
#include "foundation/dstring.h"
#include "foundation/dstring_list.h"
#include "foundation/report.h"
#include "foundation/safe_point.h"
#include "import/run_frontend.h"
#include "navdb/db_table.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "platform/file_probe.h"
#include "platform/files.h"
#include "platform/install_lock.h"

namespace {

constexpr char kInvalidRecordSize[] = "Invalid record size in export file.";
constexpr char kCorruptExport[] = "Corrupt database import file.";
constexpr char kInterrupted[] = "Import interrupted.";

// Deletes every extracted file, in list order. A file that cannot be deleted stays.
// The names come from the archive: one that would reach outside the installation was
// never extracted, and nothing outside is deleted in its name.
void DeleteExtracted(DStringList* names) {
  DListIterator<DString> it(names);
  it.Reset();
  while (!it.AtEnd()) {
    DString* name = it.Next(true);
    if (name != nullptr && EntryNameStaysBelow(name->CStr())) {
      platform::RemoveFile(name->CStr());
    }
  }
}

// What a run has put on disk and what it holds, let go in one place: every road that
// ends the run early goes through CleanUp, so none can leave files or the lock behind.
struct RunFiles {
  DStringList extracted;  // the archive's entries, in its order
  DStringList strays;     // index files the run built that the archive did not hold
  platform::InstallLock lock;

  // Deletes the extracted files, then the strays, and lets the lock go before any
  // message box can keep the next run waiting for a click.
  void CleanUp() {
    DeleteExtracted(&extracted);
    DeleteExtracted(&strays);
    lock.Release();
  }

  // Ends the process with `format` filled with `displayName`, after the clean-up:
  // the installation is left as it was before the run.
  [[noreturn]] void Fail(const char* format, const DString& displayName) {
    CleanUp();
    char text[128];
    snprintf(text, sizeof text, format, displayName.CStr());
    FatalError(text);
  }

  [[noreturn]] void EndInterrupted() {
    CleanUp();
    FatalError(kInterrupted);
  }
};

// Takes the installation's lock, waiting for another run to end when one holds it.
// A lock that cannot be had at all (no such file can be made, no locks on this file
// system) does not stop the run, which then goes on as it would without one.
void TakeInstallLock(platform::InstallLock* lock) {
  if (lock->TryTake(".") != platform::LockState::kBusy) return;
  ReportStep("Waiting for another import to end...");
  if (lock->Wait() == platform::LockState::kInterrupted) FatalError(kInterrupted);
}

// The record-size and size checks of the export against the table. Returns the
// error text, or nullptr when both checks pass.
const char* CheckExportSize(const ExportHeader& header, const char* exportPath) {
  const char* error = nullptr;
  {
    DbTable table(header.tableName, nullptr);
    if (table.header().itemSize != header.recordSize) error = kInvalidRecordSize;
  }
  // A record size of 0 or below cannot divide the export; such a file is damaged.
  if (header.recordSize <= 0) return kCorruptExport;
  int32_t size = ProbeFileSize("", exportPath);
  if (size < kExportHeaderSize || (size - kExportHeaderSize) % header.recordSize != 0) {
    return kCorruptExport;
  }
  return error;
}

// True when an entry name designates a file the run must not overwrite: the export
// being imported or any table's archive in either layout. An archive is outside
// input; extracting such an entry would destroy the file it names.
bool NamesProtectedFile(const char* name, const char* exportPath) {
  if (platform::SameFile(name, exportPath)) return true;
  for (const TableKind& kind : kTableKinds) {
    std::string base = kind.archivePath;
    base.resize(base.rfind('.'));
    for (const char* extension : {".EPD", ".POD"}) {
      if (platform::SameFile(name, (base + extension).c_str())) return true;
    }
  }
  return false;
}

}  // namespace

bool ImportRun(const char* exportPath) {
  RunBegins(exportPath);

  FILE* exportFile = platform::OpenFile(exportPath, "rb");
  if (exportFile == nullptr) {
    char text[600];
    snprintf(text, sizeof text, "File not found: %s.", exportPath);
    FatalError(text);
  }
  RunStarted(exportPath);

  ExportHeader header;
  bool headerComplete = ReadExportHeader(exportFile, &header);
  platform::CloseFile(exportFile);
  if (!headerComplete) {
    // Fewer than 40 bytes: the table name and sizes were never read in full, so
    // nothing of the installation is touched.
    RunCheckFailed(kCorruptExport);
    RunEnds();
    return false;
  }

  // A name that fills its field without a terminator matches no table.
  const TableKind* kind =
      header.HasTerminatedName() ? TableKindByHeaderName(header.tableName) : nullptr;
  if (kind == nullptr) {
    RunEnds();
    return false;
  }
  DString displayName(kind->displayName);
  RunFiles files;
  // Held from before the archive is mounted until the last delete: a run that
  // mounted an archive another run then replaced would read it at stale offsets.
  TakeInstallLock(&files.lock);
  if (AtSafePoint()) files.EndInterrupted();

  char description[256] = {};
  {
    PodArchive source(kind->archivePath);
    if (!source.IsMounted()) {
      files.lock.Release();
      RunEnds();
      return false;
    }
    // A read-only archive is the user's way of keeping a table as it is.
    if (!platform::MayReplace(source.Path())) {
      files.Fail("Cannot rebuild %s pod file.", displayName);
    }
    source.GetDescription(description);
    bool protectedName = false;
    for (uint32_t i = 0; i < source.EntryCount(); ++i) {
      PodEntry entry;
      char name[64] = {};
      if (source.GetEntry(i, &entry)) entry.GetName(name);
      files.extracted.Append(new DString(name));
      if (NamesProtectedFile(name, exportPath)) protectedName = true;
    }
    char step[128];
    snprintf(step, sizeof step, "Extracting files from %s pod file...", displayName.CStr());
    ReportStep(step);
    if (protectedName) {
      // Nothing is extracted, so nothing is deleted: the names include the file the
      // archive must not touch.
      files.lock.Release();
      snprintf(step, sizeof step, "Cannot extract files from %s pod file.", displayName.CStr());
      FatalError(step);
    }
    if (!source.ExtractAll()) {
      if (InterruptRequested()) files.EndInterrupted();
      files.Fail("Cannot extract files from %s pod file.", displayName);
    }
  }
  if (AtSafePoint()) files.EndInterrupted();

  if (const char* error = CheckExportSize(header, exportPath)) {
    files.CleanUp();
    RunCheckFailed(error);
    RunEnds();
    return false;
  }

  DexImporter importer;
  // The extracted table is a scratch copy: what must survive a crash is the archive,
  // which is written and flushed at the end, or else left as it was.
  importer.SetDurableTables(false);
  ReportStep("Importing .DEX file into database records...");
  int flags = importer.ImportDex(exportPath);
  if (flags != 0) {
    for (uint8_t flag : kRebuildFlagOrder) {
      if ((flags & flag) == 0) continue;
      if (AtSafePoint()) break;
      const TableKind* rebuilt = TableKindByFlag(flag);
      if (rebuilt != nullptr) (importer.*(rebuilt->rebuild))();
    }
  }
  // An index the archive did not hold is rebuilt all the same; it is not packed (the
  // new archive holds what the old one held) and must not stay behind either.
  for (const std::string& index : importer.RebuiltIndexFiles()) {
    if (files.extracted.IndexOfValue(DString(index.c_str())) == 0) {
      files.strays.Append(new DString(index.c_str()));
    }
  }
  if (AtSafePoint()) files.EndInterrupted();

  char step[128];
  snprintf(step, sizeof step, "Rebuilding %s pod file...", displayName.CStr());
  ReportStep(step);
  // Files that could not be written in full would be packed as if they were sound:
  // the previous archive stays instead.
  bool written = !importer.WriteFailed();
  if (written) {
    PodArchive rebuilt;
    written = rebuilt.WriteEpd(kind->archivePath, description, &files.extracted);
  }
  if (!written) {
    if (InterruptRequested()) files.EndInterrupted();
    files.Fail("Cannot rebuild %s pod file.", displayName);
  }
  // The new archive is in place: from here on an interrupt changes nothing, and the
  // run ends as it would have.
  files.CleanUp();

  RunCompleted(exportPath);
  RunEnds();
  return true;
}
