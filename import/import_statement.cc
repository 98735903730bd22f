// The run's checks, and the import statement on the archive where it lies.

#include "import/import_statement.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "archive/pod_archive.h"
#include "foundation/safe_point.h"
#include "import/run_result.h"
#include "import/table_entries.h"
#include "navdb/db_file_header.h"
#include "navdb/export_import.h"
#include "navdb/table_bytes.h"
#include "navdb/table_merge.h"
#include "navdb/table_names.h"
#include "platform/file_handle.h"
#include "platform/file_probe.h"
#include "platform/files.h"

namespace teskar {

namespace {

// An empty folder leaves the name relative to the working folder; otherwise "C:\Z" and
// "system\a.pod" give "C:\Z\system\a.pod".
std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

// True when the entry `name`, unpacked into `folder`, would overwrite the export or a
// table's archive.
bool NamesProtectedFile(const std::string& folder, const char* name, const char* exportPath) {
  const std::string path = Joined(folder, name);
  if (platform::SameFile(path.c_str(), exportPath)) return true;
  // Every table's archive is compared, not just the one being imported, and under both extensions,
  // since an entry's name may point at any of them.
  for (const TableKind& kind : kTableKinds) {
    std::string base = kind.archivePath;
    // The cut at the last dot turns ".\system\airport.epd" into ".\system\airport". With a folder
    // given, the leading ".\" goes too, so the joined path reads folder\system\airport.EPD.
    base.resize(base.rfind('.'));
    if (!folder.empty() && base.compare(0, 2, ".\\") == 0) base.erase(0, 2);
    for (const char* extension : {".EPD", ".POD"}) {
      if (platform::SameFile(path.c_str(), Joined(folder, base + extension).c_str())) return true;
    }
  }
  return false;
}

// The statement's observer: each outcome noted, and the record replaced kept.
class StatementObserver : public MergeObserver {
 public:
  explicit StatementObserver(ImportStatement* statement) : statement_(statement) {}
  void Told(int64_t exported, MergeOutcome outcome, const uint8_t* replaced) override {
    StatedRecord& told = statement_->records[static_cast<size_t>(exported)];
    // Inserted and ignored records return with this -1, which marks that no replaced record was
    // kept for them.
    told.before = -1;
    switch (outcome) {
      case MergeOutcome::kInserted:
        told.outcome = StatedRecord::Outcome::kNew;
        return;
      case MergeOutcome::kIgnored:
        told.outcome = StatedRecord::Outcome::kIgnored;
        return;
      case MergeOutcome::kReplaced:
        break;
    }
    const size_t size = static_cast<size_t>(statement_->recordSize);
    // The number is taken before the bytes are appended: with 100-byte records and 300 bytes
    // already kept, this record becomes number 3 and fills bytes 300 to 399. The bytes are copied
    // so that Before() can serve them after the merge has ended.
    told.before = static_cast<int64_t>(statement_->before.size() / size);
    statement_->before.insert(statement_->before.end(), replaced, replaced + size);
    const uint8_t* record = statement_->Record(exported);
    if (memcmp(record, replaced, size) == 0) {
      told.outcome = StatedRecord::Outcome::kSame;
      return;
    }
    told.outcome = StatedRecord::Outcome::kChanged;
  }
  // Outcomes and kept bytes must be dropped together, because each `before` number counts into
  // that buffer. The records vector keeps its length, as Told indexes it without growing it.
  void Restart() override {
    statement_->before.clear();
    for (StatedRecord& r : statement_->records) r = StatedRecord();
  }

 private:
  ImportStatement* statement_;
};

}  // namespace

const char* CheckExportSize(int32_t itemSize, const ExportHeader& header, int32_t exportSize) {
  // A record size of 0 or below cannot divide the export; such a file is damaged.
  if (header.recordSize <= 0) return kCorruptExportText;
  // The length test has to stand beside the remainder test: a file shorter than the header gives a
  // negative difference, whose remainder can also be 0. A bare header passes as an export of no
  // records; with 100-byte records, 250 bytes after the header leave 50 over and fail.
  if (exportSize < kExportHeaderSize || (exportSize - kExportHeaderSize) % header.recordSize != 0) {
    return kCorruptExportText;
  }
  return itemSize != header.recordSize ? kInvalidRecordSizeText : nullptr;
}

bool ArchiveExists(const std::string& archivePath) {
  std::string base = archivePath.substr(0, archivePath.rfind('.'));
  // A size of 0 counts as present, so an empty archive file is treated as damaged and not as
  // absent.
  return platform::FileSize((base + ".EPD").c_str()) >= 0 ||
         platform::FileSize((base + ".POD").c_str()) >= 0;
}

bool EntriesRefused(const TableEntries& entries, const std::string& folder,
                    const char* exportPath) {
  if (!entries.Unpackable()) return true;
  for (uint32_t i = 0; i < entries.count(); ++i) {
    if (NamesProtectedFile(folder, entries.Name(i).c_str(), exportPath)) return true;
  }
  return false;
}

// Needs a record that replaced another, since Before() would otherwise index with -1. The result
// can be empty for a changed record when the differing bytes lie in no field of the definition.
std::vector<int> ImportStatement::ChangedFields(int64_t i) const {
  std::vector<int> changed;
  const uint8_t* record = Record(i);
  const uint8_t* replaced = Before(i);
  for (int f = 0; f < definition.count; ++f) {
    const DbField& field = definition.fields[f];
    // Fields that don't lie wholly inside the record are skipped, or memcmp would read past it:
    // offset 90 with width 20 ends at 110 in a 100-byte record. The sum is 64-bit so that large
    // values cannot wrap.
    if (field.offset < 0 || field.width <= 0 || int64_t{field.offset} + field.width > recordSize) {
      continue;
    }
    if (memcmp(record + field.offset, replaced + field.offset, static_cast<size_t>(field.width)) !=
        0) {
      changed.push_back(f);
    }
  }
  return changed;
}

namespace {

ImportStatement StatementSteps(const std::string& folder, const std::string& exportPath) {
  ImportStatement statement;
  // Moves the statement out with whatever was already filled in, such as `kind` or the flags, so
  // each call must be returned at once and the local not used again.
  auto failed = [&statement](ImportStatement::End end, std::string text) {
    statement.end = end;
    statement.text = std::move(text);
    return std::move(statement);
  };
  platform::FileHandle exportFile(exportPath, "rb");
  if (!exportFile) {
    statement.exportMissing = true;
    return failed(ImportStatement::End::kFailed, "File not found: " + exportPath + ".");
  }
  ExportHeader header;
  if (!ReadExportHeader(exportFile.get(), &header)) {
    return failed(ImportStatement::End::kCheckFailed, kCorruptExportText);
  }
  // A name without a terminator is never looked up; it takes the same quiet end as an unknown
  // table.
  const TableKind* kind =
      header.HasTerminatedName() ? TableKindByHeaderName(header.tableName) : nullptr;
  if (kind == nullptr) {
    statement.unknownTable = true;
    return failed(ImportStatement::End::kQuiet, "");
  }
  statement.kind = kind;

  std::string relative = kind->archivePath;  // ".\system\airport.epd"
  if (relative.compare(0, 2, ".\\") == 0) relative.erase(0, 2);
  const std::string base = Joined(folder, relative.substr(0, relative.rfind('.')));
  PodArchive archive(Joined(folder, relative).c_str());
  if (!archive.IsMounted()) {
    // A failed mount ends quietly only if neither form is on disk and the process can still open
    // files. Otherwise the absence is not taken as proven, and the user gets an error.
    if (!ArchiveExists(base + ".EPD") && platform::CanOpenMoreFiles()) {
      statement.noArchive = true;
      return failed(ImportStatement::End::kQuiet, "");
    }
    statement.damagedArchive = true;
    return failed(ImportStatement::End::kFailed, TableText(kCannotExtractText, kind->displayName));
  }
  // A read-only archive is the user's way of keeping a table as it is.
  if (!platform::MayReplace(archive.FilePath())) {
    return failed(ImportStatement::End::kFailed, TableText(kCannotRebuildText, kind->displayName));
  }
  // The entries as the run takes them: names that could not be unpacked below the
  // installation, or that would overwrite a protected file, end it.
  const TableEntries entries(archive);
  if (EntriesRefused(entries, folder, exportPath.c_str())) {
    return failed(ImportStatement::End::kFailed, TableText(kCannotExtractText, kind->displayName));
  }
  // The two files the import works on must be among the entries.
  const int64_t dataIndex = entries.EntryOf(kind->dataFile);
  const int64_t definitionIndex = entries.EntryOf(DefinitionPathBeside(kind->dataFile));
  if (dataIndex < 0 || definitionIndex < 0) {
    return failed(ImportStatement::End::kFailed, TableText(kCannotExtractText, kind->displayName));
  }
  PodEntry dataEntry;
  PodEntry definitionEntry;
  archive.GetEntry(static_cast<uint32_t>(dataIndex), &dataEntry);
  archive.GetEntry(static_cast<uint32_t>(definitionIndex), &definitionEntry);
  platform::FileHandle archiveFile(archive.FilePath(), "rb");
  if (!archiveFile) {
    return failed(ImportStatement::End::kFailed, TableText(kCannotExtractText, kind->displayName));
  }

  // The size checks, against the data file's header as the run reads it.
  uint8_t headerBytes[kDbFileHeaderSize] = {};
  DbFileHeader table;
  const bool headerRead = dataEntry.Size() >= kDbFileHeaderSize &&
                          platform::ReadFileAt(archiveFile.get(), dataEntry.Offset(), headerBytes,
                                               sizeof headerBytes) == sizeof headerBytes;
  if (headerRead) table = DbFileHeader::Decode(headerBytes);
  // The export is checked before `headerRead` is tested, so a corrupt export is reported as such
  // even when the table's own header could not be read.
  if (const char* error =
          CheckExportSize(table.itemSize, header, ProbeFileSize("", exportPath.c_str()))) {
    return failed(ImportStatement::End::kCheckFailed, error);
  }
  // A data file whose header does not fit it is not opened for the import: the run
  // fails when it repacks.
  if (!headerRead || !table.FitsFile(dataEntry.Size())) {
    return failed(ImportStatement::End::kFailed, TableText(kCannotRebuildText, kind->displayName));
  }
  ReadDefinition(FileBytes(archiveFile.get(), definitionEntry.Offset(), definitionEntry.Size()),
                 &statement.definition);

  // The records the import takes: as many as the header counts, at most as many as
  // the file holds.
  const int32_t size = header.recordSize;
  statement.recordSize = size;
  statement.storedCount = table.count;
  statement.positions = FindPositionFields(*kind, statement.definition, size);
  const int64_t exportLength = platform::FileSize(exportPath.c_str());
  // CheckExportSize has already refused a record size of 0 or below, so this division is sound. If
  // the header counts 500 records and the file holds 480, 480 are taken; a negative count becomes
  // 0.
  const int64_t held =
      exportLength < kExportHeaderSize ? 0 : (exportLength - kExportHeaderSize) / size;
  int64_t count = header.recordCount < 0 ? 0 : header.recordCount;
  if (count > held) count = held;
  statement.exported.resize(static_cast<size_t>(count) * static_cast<size_t>(size));
  if (count > 0 &&
      platform::ReadFileAt(exportFile.get(), kExportHeaderSize, statement.exported.data(),
                           statement.exported.size()) != statement.exported.size()) {
    return failed(ImportStatement::End::kFailed, TableText(kCannotRebuildText, kind->displayName));
  }
  // Each record starts as kIgnored with no replaced record, and stays so unless the merge tells
  // otherwise.
  statement.records.resize(static_cast<size_t>(count));

  // The key, as the import takes it from the table's own definition.
  const DbField& keyField = statement.definition.fields[0];
  MergeKey key;
  key.lookupOffset = keyField.offset;
  key.fieldOffset = keyField.offset;
  key.width = keyField.width;
  // The last condition keeps the table's count within 32 bits even if every exported record were
  // inserted: 2147483000 stored and 1000 exported make 2147484000, above 2147483647, so no merge
  // is tried.
  const bool keyed = key.width > 0 && key.fieldOffset >= 0 &&
                     int64_t{key.fieldOffset} + key.width <= size &&
                     int64_t{table.count} + count <= INT32_MAX;
  if (!keyed) {
    // Stays false for an export without records, where there is no outcome to qualify.
    statement.changesNothing = count > 0;
    return statement;
  }
  StatementObserver observer(&statement);
  // The merge reads the stored records just past the data file's header and reports through the
  // observer, which fills `records` and `before`. On failure those may be partly filled and still
  // travel with the statement, so callers must look at `end` first.
  if (TellMerge(archiveFile.get(), int64_t{dataEntry.Offset()} + kDbFileHeaderSize, table,
                statement.exported.data(), count, key, &observer) != MergeTold::kTold) {
    if (InterruptRequested()) {
      return failed(ImportStatement::End::kFailed, kInterruptedText);
    }
    return failed(ImportStatement::End::kFailed, TableText(kCannotRebuildText, kind->displayName));
  }
  return statement;
}

}  // namespace

ImportStatement StateImport(const std::string& folder, const std::string& exportPath,
                            const std::string& /*scratchFolder*/) {
  // Running out of memory ends the statement as it ends the run.
  try {
    return StatementSteps(folder, exportPath);
  } catch (const std::bad_alloc&) {
    // The statement under construction was lost when the exception left StatementSteps, so this
    // fresh one carries the end and text alone, with `kind` still null.
    ImportStatement statement;
    statement.end = ImportStatement::End::kFailed;
    statement.text = kNotEnoughMemoryText;
    return statement;
  }
}

}  // namespace teskar
