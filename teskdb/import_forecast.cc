// The checks TESKAR makes, the replay of its procedure and the library's import on a
// scratch copy, which together give the record-by-record forecast.

#include "teskdb/import_forecast.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "archive/entry_name.h"
#include "archive/pod_open.h"
#include "navdb/db_definition.h"
#include "navdb/db_table.h"
#include "navdb/dex_importer.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "teskdb/command_end.h"
#include "teskdb/export_file.h"
#include "teskdb/import_replay.h"
#include "teskdb/installation_lock.h"
#include "teskdb/record_stream.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/table_archive.h"
#include "teskdb/table_name.h"

namespace {

constexpr char kCorrupt[] = "Corrupt database import file.";
constexpr char kInvalidSize[] = "Invalid record size in export file.";

// True when unpacking `name` would overwrite the export or an archive: TESKAR then
// refuses to unpack anything.
bool NamesProtectedFile(const Installation& installation, const std::string& name,
                        const std::string& exportPath) {
  const std::string path = installation.Path(name);
  if (platform::SameFile(path.c_str(), exportPath.c_str())) return true;
  for (const TableKind& kind : kTableKinds) {
    std::string base = kind.archivePath + 2;  // without ".\"
    base.resize(base.rfind('.'));
    for (const char* extension : {".EPD", ".POD"}) {
      if (platform::SameFile(path.c_str(), installation.Path(base + extension).c_str()))
        return true;
    }
  }
  return false;
}

ValueText HexOf(const uint8_t* bytes, int32_t width) {
  Column raw;
  raw.offset = 0;
  raw.width = width;
  raw.kind = ValueKind::kHex;
  ValueText value;
  DecodeField(raw, bytes, &value);
  return value;
}

// The columns in which `now` differs from `before`, and whether bytes outside them do.
void Compare(const std::vector<Column>& columns, const uint8_t* before, const uint8_t* now,
             int32_t recordSize, RecordForecast* forecast) {
  std::vector<bool> covered(static_cast<size_t>(recordSize), false);
  for (const Column& column : columns) {
    for (int32_t i = 0; i < column.width; ++i) covered[column.offset + i] = true;
    if (memcmp(before + column.offset, now + column.offset, column.width) == 0) continue;
    FieldChange change;
    change.column = column.name;
    DecodeField(column, before, &change.before);
    DecodeField(column, now, &change.after);
    if (change.before.text == change.after.text) {
      // Equal as values, different in the bytes (after a text's end): the bytes.
      change.before = HexOf(before + column.offset, column.width);
      change.after = HexOf(now + column.offset, column.width);
    } else {
      change.text = column.kind == ValueKind::kText;
    }
    forecast->changes.push_back(std::move(change));
  }
  for (int32_t i = 0; i < recordSize; ++i) {
    if (!covered[i] && before[i] != now[i]) {
      forecast->bytesOutsideFields = true;
      break;
    }
  }
}

bool SameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

ImportForecast ForecastImport(const Installation& installation, const std::string& path,
                              const std::string& shown, const std::vector<std::string>& types) {
  ImportForecast forecast;
  ExportFile file(path, shown);
  if (!file.HeaderComplete()) {
    forecast.refusal = kCorrupt;
    return forecast;
  }
  const ExportHeader& header = file.header();
  const TableKind* kind =
      header.HasTerminatedName() ? TableKindByHeaderName(header.tableName) : nullptr;
  if (kind == nullptr) {
    forecast.refusal = "Unknown table: " + ShownText(file.TableName()) + ".";
    return forecast;
  }
  forecast.kind = kind;

  const std::string dataName = DataEntryName(*kind);
  const std::string definitionName = DefinitionEntryName(*kind);
  ScratchFolder scratch;
  {
    InstallationLock lock(installation);
    TableArchive archive(installation, *kind);
    if (archive.state() != TableArchive::State::kMounted) {
      if (archive.state() == TableArchive::State::kDamaged) {
        fprintf(stderr, "teskdb: %s is damaged (teskdb verify %s tells how)\n",
                archive.ShownName().c_str(), ShortName(*kind).c_str());
      }
      forecast.refusal = std::string("No archive for table ") + kind->displayName + ".";
      return forecast;
    }
    // A read-only archive is how a user keeps a table as it is: the import refuses it.
    if (!platform::MayReplace(archive.FilePath().c_str())) {
      forecast.refusal = std::string("Cannot rebuild ") + kind->displayName + " pod file.";
      return forecast;
    }
    for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
      const std::string name = archive.EntryName(i);
      if (!EntryNameStaysBelow(name.c_str()) ||
          NamesProtectedFile(installation, name, file.path())) {
        forecast.refusal =
            std::string("Cannot extract files from ") + kind->displayName + " pod file.";
        return forecast;
      }
    }
    platform::MakeFolder("DATABASE");
    for (const std::string& name : {dataName, definitionName}) {
      int entry = archive.FindEntry(name);
      if (entry >= 0 && !archive.CopyEntry(static_cast<uint32_t>(entry), name)) {
        EndCommand(kExitError, "cannot unpack " + name + " into the temporary folder");
      }
    }
  }

  // The size checks, on the unpacked table as TESKAR opens it.
  int32_t itemSize;
  {
    DbTable table(header.tableName, nullptr);
    itemSize = table.header().itemSize;
  }
  const int32_t size = header.recordSize;
  if (size <= 0 || file.BytesAfterRecords(size) != 0) {
    forecast.refusal = kCorrupt;
    return forecast;
  }
  if (itemSize != size) {
    forecast.refusal = kInvalidSize;
    return forecast;
  }

  // The definition the import reads, and the records it takes.
  DbDefinition definition;
  if (FILE* stream = PodOpen("", definitionName.c_str(), "rt")) {
    ReadDefinition(stream, &definition);
    PodClose(stream);
  }
  const DbField& keyField = definition.fields[0];
  const bool keyed = definition.count > 0 && keyField.width > 0 && keyField.offset >= 0 &&
                     int64_t{keyField.offset} + keyField.width <= size;
  forecast.columns = MakeColumns(definition, size, types);
  forecast.recordSize = size;
  forecast.positions = FindPositionFields(*kind, definition, size);
  const ColumnSet& set = forecast.columns;
  const int64_t count = file.ImportedRecords(size);
  std::vector<uint8_t>& exported = forecast.exported;
  exported.resize(static_cast<size_t>(count) * size);
  {
    RecordStream records = file.Records(size, count);
    for (uint8_t* to = exported.data(); const uint8_t* record = records.Next(); to += size) {
      memcpy(to, record, static_cast<size_t>(size));
    }
  }

  platform::FileHandle data(dataName, "rb");
  uint8_t headerBytes[kDbFileHeaderSize] = {};
  if (!data ||
      platform::ReadFileAt(data.get(), 0, headerBytes, sizeof headerBytes) != sizeof headerBytes) {
    EndCommand(kExitError, "cannot read the unpacked " + dataName);
  }
  const int64_t storedCount = DbFileHeader::Decode(headerBytes).count;
  if (storedCount + count > INT32_MAX) EndCommand(kExitError, "the table would outgrow its format");

  ImportReplay replay;
  std::map<int64_t, std::vector<uint8_t>> replacedStored;  // stored records the export replaces
  std::vector<uint8_t> keys;                               // of the stored records
  if (keyed) {
    keys.resize(static_cast<size_t>(storedCount) * keyField.width);
    RecordStream records(data.get(), kDbFileHeaderSize, storedCount, size);
    for (uint8_t* to = keys.data(); const uint8_t* record = records.Next(); to += keyField.width) {
      memcpy(to, record + keyField.offset, static_cast<size_t>(keyField.width));
    }
    replay = ReplayImport(keys.data(), storedCount, exported.data(), count, size, keyField.offset,
                          keyField.width);
    for (const ReplayedRecord& r : replay.records) {
      if (r.outcome == ReplayedRecord::Outcome::kReplaces && r.replaced < storedCount) {
        std::vector<uint8_t>& bytes = replacedStored[r.replaced];
        bytes.resize(static_cast<size_t>(size));
        if (platform::ReadFileAt(data.get(), kDbFileHeaderSize + r.replaced * size, bytes.data(),
                                 bytes.size()) != bytes.size()) {
          EndCommand(kExitError, "cannot read the unpacked " + dataName);
        }
      }
    }
  } else {
    replay.records.resize(static_cast<size_t>(count));
  }
  data.Close();

  // The library's own import, on the scratch copy: it must leave the table foretold.
  DexImporter importer;
  importer.SetDurableTables(false);
  const int flags = importer.ImportDex(file.path().c_str());
  StopIfInterrupted();
  if (importer.WriteFailed()) {
    EndCommand(kExitError, "cannot try the import in the temporary folder");
  }
  if (keyed && count > 0) {
    bool agrees = flags != 0;
    platform::FileHandle after(dataName, "rb");
    uint8_t bytes[kDbFileHeaderSize] = {};
    agrees = agrees && after &&
             platform::ReadFileAt(after.get(), 0, bytes, sizeof bytes) == sizeof bytes &&
             DbFileHeader::Decode(bytes).count == static_cast<int32_t>(replay.table.size());
    if (agrees) {
      RecordStream records(after.get(), kDbFileHeaderSize,
                           static_cast<int64_t>(replay.table.size()), size);
      size_t position = 0;
      while (const uint8_t* record = records.Next()) {
        const uint32_t id = replay.table[position++];
        if (id >= storedCount) {
          agrees = agrees && memcmp(record, exported.data() + (id - storedCount) * size, size) == 0;
        } else {
          // A stored record the export left alone, at the place the replay gives it.
          agrees =
              agrees && memcmp(record + keyField.offset, keys.data() + size_t{id} * keyField.width,
                               static_cast<size_t>(keyField.width)) == 0;
        }
      }
    }
    if (!agrees) {
      EndCommand(kExitError,
                 "the record-by-record forecast does not match what the library's "
                 "import leaves; please report this export");
    }
  }
  forecast.changesNothing = count > 0 && (!keyed || flags == 0);

  // The statement of each record.
  forecast.records.resize(static_cast<size_t>(count));
  ValueText key;
  for (int64_t e = 0; e < count; ++e) {
    const uint8_t* record = exported.data() + e * size;
    const ReplayedRecord& r = replay.records[static_cast<size_t>(e)];
    RecordForecast& told = forecast.records[static_cast<size_t>(e)];
    told.key = "record " + std::to_string(e + 1);
    if (set.keyColumn >= 0) {
      DecodeField(set.columns[set.keyColumn], record, &key);
      told.key = key.text;
    }
    if (forecast.positions.present()) {
      told.positioned = true;
      told.position = forecast.positions.Read(record);
    }
    switch (r.outcome) {
      case ReplayedRecord::Outcome::kNew:
        told.outcome = RecordForecast::Outcome::kNew;
        break;
      case ReplayedRecord::Outcome::kIgnored:
        told.outcome = RecordForecast::Outcome::kIgnored;
        break;
      case ReplayedRecord::Outcome::kReplaces: {
        const uint8_t* before = r.replaced < storedCount
                                    ? replacedStored[r.replaced].data()
                                    : exported.data() + (r.replaced - storedCount) * size;
        if (memcmp(before, record, static_cast<size_t>(size)) == 0) {
          told.outcome = RecordForecast::Outcome::kSame;
          break;
        }
        told.outcome = RecordForecast::Outcome::kChanged;
        Compare(set.columns, before, record, size, &told);
        if (told.positioned) {
          told.before = forecast.positions.Read(before);
          told.moved = !SameBits(told.before.latitude, told.position.latitude) ||
                       !SameBits(told.before.longitude, told.position.longitude);
          if (told.moved && !ImpossiblePosition(told.before) &&
              !ImpossiblePosition(told.position)) {
            told.movedKm = DistanceKm(told.before, told.position);
          }
        }
        break;
      }
    }
  }
  return forecast;
}

ForecastCounts CountForecast(const ImportForecast& forecast, double maxMoveKm) {
  ForecastCounts counts;
  for (const RecordForecast& r : forecast.records) {
    switch (r.outcome) {
      case RecordForecast::Outcome::kNew:
        ++counts.added;
        break;
      case RecordForecast::Outcome::kChanged:
        ++counts.changed;
        break;
      case RecordForecast::Outcome::kSame:
        ++counts.same;
        break;
      case RecordForecast::Outcome::kIgnored:
        ++counts.ignored;
        break;
    }
    if (r.moved && r.movedKm > maxMoveKm) ++counts.movedFar;
    if (r.positioned && ImpossiblePosition(r.position)) ++counts.impossible;
  }
  return counts;
}

std::string KmText(double km) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", km);
  return text;
}

std::string CountsText(const ForecastCounts& counts, double maxMoveKm) {
  std::string text = std::to_string(counts.added) + " new, " + std::to_string(counts.changed) +
                     " changed, " + std::to_string(counts.same) + " the same";
  if (counts.ignored > 0) text += ", " + std::to_string(counts.ignored) + " ignored";
  if (counts.movedFar > 0) {
    char threshold[32];
    snprintf(threshold, sizeof threshold, "%g", maxMoveKm);
    text += ", " + std::to_string(counts.movedFar) + " moved farther than " + threshold + " km";
  }
  if (counts.impossible > 0) {
    text += ", " + std::to_string(counts.impossible) + " with an impossible position";
  }
  return text;
}
