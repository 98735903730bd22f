// The run's checks, and the import statement on the archive where it lies.

#include "import/import_statement.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "archive/entry_name.h"
#include "archive/pod_archive.h"
#include "foundation/safe_point.h"
#include "navdb/db_file_header.h"
#include "navdb/export_import.h"
#include "navdb/table_merge.h"
#include "navdb/table_names.h"
#include "platform/file_handle.h"
#include "platform/file_probe.h"
#include "platform/files.h"

namespace teskar {

namespace {

constexpr char kInvalidRecordSize[] = "Invalid record size in export file.";
constexpr char kCorruptExport[] = "Corrupt database import file.";
constexpr char kCannotExtract[] = "Cannot extract files from %s pod file.";
constexpr char kCannotRebuild[] = "Cannot rebuild %s pod file.";

std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

std::string WithDisplayName(const char* format, const TableKind& kind) {
  char text[128];
  snprintf(text, sizeof text, format, kind.displayName);
  return text;
}

// Entry names as the unpacking matches them: any letter case, either separator.
bool SameEntryName(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    char x = a[i] == '/' ? '\\' : a[i];
    char y = b[i] == '/' ? '\\' : b[i];
    if (toupper(static_cast<unsigned char>(x)) != toupper(static_cast<unsigned char>(y))) {
      return false;
    }
  }
  return a[i] == '\0' && i == b.size();
}

// The entry that holds `name` after the unpacking: the last of that name, since the
// entries are unpacked in turn. -1 when there is none.
int64_t EntryNamed(const PodArchive& archive, const std::string& name, PodEntry* entry) {
  for (uint32_t i = archive.EntryCount(); i > 0; --i) {
    PodEntry candidate;
    if (archive.GetEntry(i - 1, &candidate) && candidate.Name() != nullptr &&
        SameEntryName(candidate.Name(), name)) {
      *entry = candidate;
      return i - 1;
    }
  }
  return -1;
}

// The statement's observer: each outcome noted, and the record replaced kept.
class StatementObserver : public MergeObserver {
 public:
  explicit StatementObserver(ImportStatement* statement) : statement_(statement) {}
  void Told(int64_t exported, MergeOutcome outcome, const uint8_t* replaced) override {
    StatedRecord& told = statement_->records[static_cast<size_t>(exported)];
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
    told.before = static_cast<int64_t>(statement_->before.size() / size);
    statement_->before.insert(statement_->before.end(), replaced, replaced + size);
    const uint8_t* record = statement_->Record(exported);
    if (memcmp(record, replaced, size) == 0) {
      told.outcome = StatedRecord::Outcome::kSame;
      return;
    }
    told.outcome = StatedRecord::Outcome::kChanged;
  }
  void Restart() override {
    statement_->before.clear();
    for (StatedRecord& r : statement_->records) r = StatedRecord();
  }

 private:
  ImportStatement* statement_;
};

// The table's definition, from its entry copied into the scratch folder piece by
// piece (an entry is outside input, and may be of any size).
bool ReadDefinitionEntry(FILE* archiveFile, const PodEntry& entry, const std::string& scratch,
                         DbDefinition* definition) {
  const std::string path = Joined(scratch, "definition.dbt");
  {
    platform::FileHandle copy(path, "wb");
    bool ok = static_cast<bool>(copy);
    std::vector<uint8_t> piece(64 << 10);
    for (uint32_t done = 0; ok && done < entry.Size();) {
      const size_t n = std::min<size_t>(piece.size(), entry.Size() - done);
      ok =
          platform::ReadFileAt(archiveFile, int64_t{entry.Offset()} + done, piece.data(), n) == n &&
          platform::WriteFile(copy.get(), piece.data(), n);
      done += static_cast<uint32_t>(n);
    }
    if (!copy.Close() || !ok) {
      platform::RemoveFile(path.c_str());
      return false;
    }
  }
  platform::FileHandle text(path, "rt");
  ReadDefinition(text.get(), definition);
  text.Close();
  platform::RemoveFile(path.c_str());
  return true;
}

}  // namespace

const char* CheckExportSize(int32_t itemSize, const ExportHeader& header, int32_t exportSize) {
  // A record size of 0 or below cannot divide the export; such a file is damaged.
  if (header.recordSize <= 0) return kCorruptExport;
  if (exportSize < kExportHeaderSize || (exportSize - kExportHeaderSize) % header.recordSize != 0) {
    return kCorruptExport;
  }
  return itemSize != header.recordSize ? kInvalidRecordSize : nullptr;
}

bool ArchiveExists(const std::string& archivePath) {
  std::string base = archivePath.substr(0, archivePath.rfind('.'));
  return platform::FileSize((base + ".EPD").c_str()) >= 0 ||
         platform::FileSize((base + ".POD").c_str()) >= 0;
}

bool NamesProtectedFile(const std::string& folder, const char* name, const char* exportPath) {
  const std::string path = Joined(folder, name);
  if (platform::SameFile(path.c_str(), exportPath)) return true;
  for (const TableKind& kind : kTableKinds) {
    std::string base = kind.archivePath;
    base.resize(base.rfind('.'));
    if (!folder.empty() && base.compare(0, 2, ".\\") == 0) base.erase(0, 2);
    for (const char* extension : {".EPD", ".POD"}) {
      if (platform::SameFile(path.c_str(), Joined(folder, base + extension).c_str())) return true;
    }
  }
  return false;
}

std::vector<int> ImportStatement::ChangedFields(int64_t i) const {
  std::vector<int> changed;
  const uint8_t* record = Record(i);
  const uint8_t* replaced = Before(i);
  for (int f = 0; f < definition.count; ++f) {
    const DbField& field = definition.fields[f];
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

ImportStatement StatementSteps(const std::string& folder, const std::string& exportPath,
                               const std::string& scratchFolder) {
  ImportStatement statement;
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
    return failed(ImportStatement::End::kCheckFailed, kCorruptExport);
  }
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
    if (!ArchiveExists(base + ".EPD") && platform::CanOpenMoreFiles()) {
      statement.noArchive = true;
      return failed(ImportStatement::End::kQuiet, "");
    }
    statement.damagedArchive = true;
    return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotExtract, *kind));
  }
  // A read-only archive is the user's way of keeping a table as it is.
  if (!platform::MayReplace(archive.FilePath())) {
    return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotRebuild, *kind));
  }
  for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
    PodEntry entry;
    char name[64] = {};
    if (archive.GetEntry(i, &entry)) entry.GetName(name);
    if (!EntryNameStaysBelow(name) || NamesProtectedFile(folder, name, exportPath.c_str())) {
      return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotExtract, *kind));
    }
  }
  // The two files the import works on must be among the entries.
  PodEntry dataEntry;
  PodEntry definitionEntry;
  if (EntryNamed(archive, kind->dataFile, &dataEntry) < 0 ||
      EntryNamed(archive, DefinitionPathBeside(kind->dataFile), &definitionEntry) < 0) {
    return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotExtract, *kind));
  }
  platform::FileHandle archiveFile(archive.FilePath(), "rb");
  if (!archiveFile) {
    return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotExtract, *kind));
  }

  // The size checks, against the data file's header as the run reads it.
  uint8_t headerBytes[kDbFileHeaderSize] = {};
  DbFileHeader table;
  const bool headerRead = dataEntry.Size() >= kDbFileHeaderSize &&
                          platform::ReadFileAt(archiveFile.get(), dataEntry.Offset(), headerBytes,
                                               sizeof headerBytes) == sizeof headerBytes;
  if (headerRead) table = DbFileHeader::Decode(headerBytes);
  if (const char* error =
          CheckExportSize(table.itemSize, header, ProbeFileSize("", exportPath.c_str()))) {
    return failed(ImportStatement::End::kCheckFailed, error);
  }
  // A data file whose header does not fit it is not opened for the import: the run
  // fails when it repacks.
  if (!headerRead || !table.FitsFile(dataEntry.Size())) {
    return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotRebuild, *kind));
  }
  if (!ReadDefinitionEntry(archiveFile.get(), definitionEntry, scratchFolder,
                           &statement.definition)) {
    return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotRebuild, *kind));
  }

  // The records the import takes: as many as the header counts, at most as many as
  // the file holds.
  const int32_t size = header.recordSize;
  statement.recordSize = size;
  statement.storedCount = table.count;
  statement.positions = FindPositionFields(*kind, statement.definition, size);
  const int64_t exportLength = platform::FileSize(exportPath.c_str());
  const int64_t held =
      exportLength < kExportHeaderSize ? 0 : (exportLength - kExportHeaderSize) / size;
  int64_t count = header.recordCount < 0 ? 0 : header.recordCount;
  if (count > held) count = held;
  statement.exported.resize(static_cast<size_t>(count) * static_cast<size_t>(size));
  if (count > 0 &&
      platform::ReadFileAt(exportFile.get(), kExportHeaderSize, statement.exported.data(),
                           statement.exported.size()) != statement.exported.size()) {
    return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotRebuild, *kind));
  }
  statement.records.resize(static_cast<size_t>(count));

  // The key, as the import takes it from the table's own definition.
  const DbField& keyField = statement.definition.fields[0];
  MergeKey key;
  key.lookupOffset = keyField.offset;
  key.fieldOffset = keyField.offset;
  key.width = keyField.width;
  const bool keyed = key.width > 0 && key.fieldOffset >= 0 &&
                     int64_t{key.fieldOffset} + key.width <= size &&
                     int64_t{table.count} + count <= INT32_MAX;
  if (!keyed) {
    statement.changesNothing = count > 0;
    return statement;
  }
  StatementObserver observer(&statement);
  if (TellMerge(archiveFile.get(), int64_t{dataEntry.Offset()} + kDbFileHeaderSize, table,
                statement.exported.data(), count, key, &observer) != MergeTold::kTold) {
    if (InterruptRequested()) {
      return failed(ImportStatement::End::kFailed, "Import interrupted.");
    }
    return failed(ImportStatement::End::kFailed, WithDisplayName(kCannotRebuild, *kind));
  }
  return statement;
}

}  // namespace

ImportStatement StateImport(const std::string& folder, const std::string& exportPath,
                            const std::string& scratchFolder) {
  // Running out of memory ends the statement as it ends the run.
  try {
    return StatementSteps(folder, exportPath, scratchFolder);
  } catch (const std::bad_alloc&) {
    ImportStatement statement;
    statement.end = ImportStatement::End::kFailed;
    statement.text = "Not enough memory.";
    return statement;
  }
}

}  // namespace teskar
