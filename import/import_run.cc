// The import run: the one code path from an export file to a rebuilt table archive.
// The archive on disk is the user's only copy of the table. So the run refuses to
// repack anything it could not unpack in full, and reports a failed repack instead
// of success; the previous archive then stays as it was.

#include "import/import_run.h"

#include <cstdio>
#include <cstring>
#include <optional>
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
#include "navdb/table_rebuild.h"
#include "platform/file_handle.h"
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

// What a run has put on disk and what it holds, let go in one place: every way a run
// ends goes through CleanUp, so none can leave files or the lock behind.
struct RunFiles {
  DStringList extracted;  // the archive's entries, in its order
  DStringList strays;     // index files the run built that the archive did not hold
  bool unpacked = false;  // extraction began: the entries may be on disk
  platform::InstallLock lock;

  // Deletes the extracted files, then the strays, and lets the lock go before any
  // message box can keep the next run waiting for a click. Nothing is deleted for a
  // run that never began extracting: its entry names may include a file that must
  // not be touched.
  void CleanUp() {
    if (unpacked) DeleteExtracted(&extracted);
    DeleteExtracted(&strays);
    lock.Release();
  }
};

// How a run ends: its steps decide, and ImportRun carries it out in one place.
struct RunEnd {
  enum Kind {
    kCompleted,    // the new archive is in place
    kQuiet,        // nothing to do, or nothing that may be done: no message
    kCheckFailed,  // a size check failed: RunCheckFailed with the text
    kFatal,        // FatalError with the text
  };
  Kind kind;
  std::string text;

  static RunEnd Fatal(const char* format, const DString& displayName) {
    char text[128];
    snprintf(text, sizeof text, format, displayName.CStr());
    return RunEnd{kFatal, text};
  }
};

const RunEnd kInterruptedEnd{RunEnd::kFatal, kInterrupted};

// Takes the installation's lock, waiting for another run to end when one holds it.
// A lock that cannot be had at all (no such file can be made, no locks on this file
// system) does not stop the run, which then goes on as it would without one. False
// when an interrupt ended the wait.
bool TakeInstallLock(platform::InstallLock* lock) {
  if (lock->TryTake(".") != platform::LockState::kBusy) return true;
  ReportStep("Waiting for another import to end...");
  return lock->Wait() != platform::LockState::kInterrupted;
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

// The names of the archive's entries into `files`, its description into
// `description`, and every entry extracted. Returns the end of the run when the
// archive may not be replaced, when an entry names a file the run must not
// overwrite, or when the extraction is incomplete or interrupted; none to go on.
std::optional<RunEnd> Unpack(const TableKind& kind, const DString& displayName,
                             const char* exportPath, RunFiles* files, char* description) {
  PodArchive source(kind.archivePath);
  if (!source.IsMounted()) return RunEnd{RunEnd::kQuiet, ""};
  // A read-only archive is the user's way of keeping a table as it is.
  if (!platform::MayReplace(source.Path())) {
    return RunEnd::Fatal("Cannot rebuild %s pod file.", displayName);
  }
  source.GetDescription(description);
  bool protectedName = false;
  for (uint32_t i = 0; i < source.EntryCount(); ++i) {
    PodEntry entry;
    char name[64] = {};
    if (source.GetEntry(i, &entry)) entry.GetName(name);
    files->extracted.Append(new DString(name));
    if (NamesProtectedFile(name, exportPath)) protectedName = true;
  }
  char step[128];
  snprintf(step, sizeof step, "Extracting files from %s pod file...", displayName.CStr());
  ReportStep(step);
  // Nothing is extracted, so nothing is deleted: the names include the file the
  // archive must not touch.
  if (protectedName) return RunEnd::Fatal("Cannot extract files from %s pod file.", displayName);
  files->unpacked = true;
  if (!source.ExtractAll()) {
    if (InterruptRequested()) return kInterruptedEnd;
    return RunEnd::Fatal("Cannot extract files from %s pod file.", displayName);
  }
  return std::nullopt;
}

// The export's records folded into the extracted table, and the indexes of the
// table it changed rebuilt. Each index the archive did not hold goes to the strays.
void ImportRecords(const char* exportPath, DexImporter* importer, RunFiles* files) {
  // The extracted table is a scratch copy: what must survive a crash is the archive,
  // which is written and flushed at the end, or else left as it was.
  importer->SetDurableTables(false);
  ReportStep("Importing .DEX file into database records...");
  const int flags = importer->ImportDex(exportPath);
  if (flags != 0) {
    for (uint8_t flag : kRebuildFlagOrder) {
      if ((flags & flag) == 0) continue;
      if (AtSafePoint()) break;
      const TableKind* rebuilt = TableKindByFlag(flag);
      if (rebuilt != nullptr) RebuildTableIndexes(*rebuilt, importer);
    }
  }
  // An index the archive did not hold is rebuilt all the same; it is not packed (the
  // new archive holds what the old one held) and must not stay behind either.
  for (const std::string& index : importer->RebuiltIndexFiles()) {
    if (files->extracted.IndexOfValue(DString(index.c_str())) == 0) {
      files->strays.Append(new DString(index.c_str()));
    }
  }
}

// The run from the export's header on, up to the new archive in place.
RunEnd Steps(const char* exportPath, const ExportHeader& header, RunFiles* files) {
  // A name that fills its field without a terminator matches no table.
  const TableKind* kind =
      header.HasTerminatedName() ? TableKindByHeaderName(header.tableName) : nullptr;
  if (kind == nullptr) return RunEnd{RunEnd::kQuiet, ""};
  const DString displayName(kind->displayName);
  // Held from before the archive is mounted until the last delete: a run that
  // mounted an archive another run then replaced would read it at stale offsets.
  if (!TakeInstallLock(&files->lock) || AtSafePoint()) return kInterruptedEnd;

  char description[256] = {};
  if (std::optional<RunEnd> end = Unpack(*kind, displayName, exportPath, files, description)) {
    return *end;
  }
  if (AtSafePoint()) return kInterruptedEnd;

  if (const char* error = CheckExportSize(header, exportPath)) {
    return RunEnd{RunEnd::kCheckFailed, error};
  }
  DexImporter importer;
  ImportRecords(exportPath, &importer, files);
  if (AtSafePoint()) return kInterruptedEnd;

  char step[128];
  snprintf(step, sizeof step, "Rebuilding %s pod file...", displayName.CStr());
  ReportStep(step);
  // Files that could not be written in full would be packed as if they were sound:
  // the previous archive stays instead.
  bool written = !importer.WriteFailed();
  if (written) {
    PodArchive rebuilt;
    written = rebuilt.WriteEpd(kind->archivePath, description, &files->extracted);
  }
  if (!written) {
    if (InterruptRequested()) return kInterruptedEnd;
    return RunEnd::Fatal("Cannot rebuild %s pod file.", displayName);
  }
  // The new archive is in place: from here on an interrupt changes nothing, and the
  // run ends as it would have.
  return RunEnd{RunEnd::kCompleted, ""};
}

}  // namespace

bool ImportRun(const char* exportPath) {
  RunBegins(exportPath);
  ExportHeader header;
  bool headerComplete;
  {
    platform::FileHandle exportFile(exportPath, "rb");
    if (!exportFile) {
      char text[600];
      snprintf(text, sizeof text, "File not found: %s.", exportPath);
      FatalError(text);
    }
    RunStarted(exportPath);
    headerComplete = ReadExportHeader(exportFile.get(), &header);
  }
  RunFiles files;
  // Fewer than 40 bytes: the table name and sizes were never read in full, so
  // nothing of the installation is touched.
  const RunEnd end = headerComplete ? Steps(exportPath, header, &files)
                                    : RunEnd{RunEnd::kCheckFailed, kCorruptExport};
  files.CleanUp();
  switch (end.kind) {
    case RunEnd::kFatal:
      FatalError(end.text.c_str());
    case RunEnd::kCheckFailed:
      RunCheckFailed(end.text.c_str());
      break;
    case RunEnd::kCompleted:
      RunCompleted(exportPath);
      break;
    case RunEnd::kQuiet:
      break;
  }
  RunEnds();
  return end.kind == RunEnd::kCompleted;
}
