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
#include "import/install_locator.h"
#include "import/run_frontend.h"
#include "navdb/db_table.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace {

constexpr char kInvalidRecordSize[] = "Invalid record size in export file.";
constexpr char kCorruptExport[] = "Corrupt database import file.";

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

// Ends the process with `format` filled with `displayName`, after the extracted
// files are gone: the installation is left as it was before the run.
[[noreturn]] void FailWithExtractedRemoved(DStringList* names, const char* format,
                                           const DString& displayName) {
  DeleteExtracted(names);
  char text[128];
  snprintf(text, sizeof text, format, displayName.CStr());
  FatalError(text);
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
  // Extraction, the import and every index build each allocate arrays the size of
  // the table; fresh pages for each would cost more than the work done in them.
  platform::RetainFreedMemory();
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
  DStringList names;
  DStringList strays;  // files the run made that are not the archive's

  char description[256] = {};
  {
    PodArchive source(kind->archivePath);
    if (!source.IsMounted()) {
      RunEnds();
      return false;
    }
    source.GetDescription(description);
    bool protectedName = false;
    for (uint32_t i = 0; i < source.EntryCount(); ++i) {
      PodEntry entry;
      char name[64] = {};
      if (source.GetEntry(i, &entry)) entry.GetName(name);
      names.Append(new DString(name));
      if (NamesProtectedFile(name, exportPath)) protectedName = true;
    }
    char step[128];
    snprintf(step, sizeof step, "Extracting files from %s pod file...", displayName.CStr());
    ReportStep(step);
    if (protectedName) {
      // Nothing is extracted, so nothing is deleted: the names include the file the
      // archive must not touch.
      snprintf(step, sizeof step, "Cannot extract files from %s pod file.", displayName.CStr());
      FatalError(step);
    }
    if (!source.ExtractAll()) {
      FailWithExtractedRemoved(&names, "Cannot extract files from %s pod file.", displayName);
    }
  }

  if (const char* error = CheckExportSize(header, exportPath)) {
    DeleteExtracted(&names);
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
      const TableKind* rebuilt = TableKindByFlag(flag);
      if (rebuilt != nullptr) (importer.*(rebuilt->rebuild))();
    }
  }

  char step[128];
  snprintf(step, sizeof step, "Rebuilding %s pod file...", displayName.CStr());
  ReportStep(step);
  // An index the archive did not hold is rebuilt all the same; it is not packed (the
  // new archive holds what the old one held) and must not stay behind either.
  for (const std::string& index : importer.RebuiltIndexFiles()) {
    if (names.IndexOfValue(DString(index.c_str())) == 0) {
      // Deleted after the extracted files, on every road below.
      strays.Append(new DString(index.c_str()));
    }
  }
  // Files that could not be written in full would be packed as if they were sound:
  // the previous archive stays instead.
  bool written = !importer.WriteFailed();
  if (written) {
    PodArchive rebuilt;
    written = rebuilt.WriteEpd(kind->archivePath, description, &names);
  }
  if (!written) {
    DeleteExtracted(&strays);
    FailWithExtractedRemoved(&names, "Cannot rebuild %s pod file.", displayName);
  }
  DeleteExtracted(&names);
  DeleteExtracted(&strays);

  RunCompleted(exportPath);
  RunEnds();
  return true;
}
