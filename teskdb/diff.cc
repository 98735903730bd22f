// diff FILE.dex: what importing the export would do, changing nothing. First come the
// checks TESKAR makes, in its order and with its texts:
//   - the file opens ("File not found: %s.", status 2);
//   - it holds a header ("Corrupt database import file.");
//   - the header names a table of the catalogue ("Unknown table: %s.", where TESKAR
//     ends silently);
//   - the table's archive mounts ("No archive for table %s.", likewise) and may be
//     replaced ("Cannot rebuild %s pod file.");
//   - its entries can be unpacked ("Cannot extract files from %s pod file.");
//   - the record size and length fit ("Invalid record size in export file.",
//     "Corrupt database import file.").
// A failed check ends with status 1.
//
// Then comes one line per exported record, in export order: "new KEY", "same KEY",
// "changes KEY: tag old -> new, ..." or "ignored KEY". An ignored key equals a stored
// one as text but not over the key's whole width, and the import neither inserts nor
// replaces it. Last comes the line "N new, M changed, K the same" (", I ignored" when
// there are any). --stat prints that line alone; keys are written with their
// control characters escaped as in the tab-separated outputs. --format json gives
// the same as one object.
//
// The outcomes come from the replay of import_replay.h on the table's keys. The
// library's own import is then run on a scratch copy of the table. The table it
// leaves must be the one the replay foretold, record for record. Otherwise diff ends
// with status 2 instead of printing a forecast it cannot stand behind.

#include <algorithm>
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
#include "teskdb/columns.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/export_file.h"
#include "teskdb/field_value.h"
#include "teskdb/import_replay.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/json_object.h"
#include "teskdb/output.h"
#include "teskdb/record_stream.h"
#include "teskdb/record_writer.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/table_archive.h"
#include "teskdb/table_name.h"

namespace {

constexpr char kCorrupt[] = "Corrupt database import file.";
constexpr char kInvalidSize[] = "Invalid record size in export file.";

// Whether the verdicts and the outcomes are written as JSON (--format json).
bool jsonOutput = false;

// Prints TESKAR's verdict on an export it would not import and ends with status 1.
[[noreturn]] void Refuse(const std::string& text) {
  Output out;
  if (jsonOutput) {
    out.Write(JsonObject().Text("refused", text).str() + "\n");
  } else {
    out.Write(text + "\n");
  }
  out.Flush();
  EndCommand(kExitFound, "");
}

std::string HexOf(const uint8_t* bytes, int32_t width);

// A value as the JSON output gives it: a number as a number, anything else as text.
std::string JsonValue(const ValueText& value) {
  if (value.number) return value.text;
  std::string text;
  AppendJsonString(value.text, &text);
  return text;
}

// The columns in which `now` differs from `before`, as a JSON array of objects
// ("column", "old", "new"); the bytes no column covers as the column null.
std::string ChangesJson(const std::vector<Column>& columns, const uint8_t* before,
                        const uint8_t* now, int32_t recordSize) {
  std::string text = "[";
  std::vector<bool> covered(static_cast<size_t>(recordSize), false);
  ValueText a, b;
  for (const Column& column : columns) {
    for (int32_t i = 0; i < column.width; ++i) covered[column.offset + i] = true;
    if (memcmp(before + column.offset, now + column.offset, column.width) == 0) continue;
    DecodeField(column, before, &a);
    DecodeField(column, now, &b);
    if (a.text == b.text) {
      // Equal as values, different in the bytes: the bytes, as hex.
      a = {HexOf(before + column.offset, column.width), false};
      b = {HexOf(now + column.offset, column.width), false};
    }
    if (text.size() > 1) text += ',';
    text += JsonObject()
                .Text("column", column.name)
                .Raw("old", JsonValue(a))
                .Raw("new", JsonValue(b))
                .str();
  }
  for (int32_t i = 0; i < recordSize; ++i) {
    if (!covered[i] && before[i] != now[i]) {
      if (text.size() > 1) text += ',';
      text += JsonObject().Null("column").str();
      break;
    }
  }
  return text + "]";
}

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

// A value as a change line shows it: texts in quotes, numbers and hex as they are.
std::string Shown(const ValueText& value, const Column& column) {
  if (value.number || column.kind != ValueKind::kText || value.text.compare(0, 2, "0x") == 0) {
    return value.text;
  }
  std::string quoted;
  AppendJsonString(value.text, &quoted);
  return quoted;
}

std::string HexOf(const uint8_t* bytes, int32_t width) {
  Column raw;
  raw.offset = 0;
  raw.width = width;
  raw.kind = ValueKind::kHex;
  ValueText value;
  DecodeField(raw, bytes, &value);
  return value.text;
}

// "tag old -> new, ..." for the columns in which `now` differs from `before`.
std::string Changes(const std::vector<Column>& columns, const uint8_t* before, const uint8_t* now,
                    int32_t recordSize) {
  std::string text;
  std::vector<bool> covered(static_cast<size_t>(recordSize), false);
  ValueText a, b;
  for (const Column& column : columns) {
    for (int32_t i = 0; i < column.width; ++i) covered[column.offset + i] = true;
    if (memcmp(before + column.offset, now + column.offset, column.width) == 0) continue;
    DecodeField(column, before, &a);
    DecodeField(column, now, &b);
    if (!text.empty()) text += ", ";
    if (a.text == b.text) {
      // Equal as values, different in the bytes (after a text's end): show the bytes.
      text += column.name + " " + HexOf(before + column.offset, column.width) + " -> " +
              HexOf(now + column.offset, column.width);
    } else {
      text += column.name + " " + Shown(a, column) + " -> " + Shown(b, column);
    }
  }
  for (int32_t i = 0; i < recordSize; ++i) {
    if (!covered[i] && before[i] != now[i]) {
      if (!text.empty()) text += ", ";
      text += "bytes outside the fields";
      break;
    }
  }
  return text;
}

}  // namespace

int Diff(const CommandOptions& options, const std::string& fileName) {
  jsonOutput = options.format == "json";
  if (!jsonOutput && !options.format.empty())
    EndCommand(kExitError, "--format " + ShownText(options.format) + ": give json");
  Installation installation = Installation::Locate(options.install);
  ExportFile file(FromStartFolder(fileName), fileName);
  if (!file.HeaderComplete()) Refuse(kCorrupt);
  const ExportHeader& header = file.header();
  const TableKind* kind =
      header.HasTerminatedName() ? TableKindByHeaderName(header.tableName) : nullptr;
  if (kind == nullptr) Refuse("Unknown table: " + ShownText(file.TableName()) + ".");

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
      Refuse(std::string("No archive for table ") + kind->displayName + ".");
    }
    // A read-only archive is how a user keeps a table as it is: the import refuses it.
    if (!platform::MayReplace(archive.FilePath().c_str())) {
      Refuse(std::string("Cannot rebuild ") + kind->displayName + " pod file.");
    }
    for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
      const std::string name = archive.EntryName(i);
      if (!EntryNameStaysBelow(name.c_str()) ||
          NamesProtectedFile(installation, name, file.path())) {
        Refuse(std::string("Cannot extract files from ") + kind->displayName + " pod file.");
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
  if (size <= 0 || file.BytesAfterRecords(size) != 0) Refuse(kCorrupt);
  if (itemSize != size) Refuse(kInvalidSize);

  // The definition the import reads, and the records it takes.
  DbDefinition definition;
  if (FILE* stream = PodOpen("", definitionName.c_str(), "rt")) {
    ReadDefinition(stream, &definition);
    PodClose(stream);
  }
  const DbField& keyField = definition.fields[0];
  const bool keyed = definition.count > 0 && keyField.width > 0 && keyField.offset >= 0 &&
                     int64_t{keyField.offset} + keyField.width <= size;
  ColumnSet set = MakeColumns(definition, size, options.types);
  const int64_t count = file.ImportedRecords(size);
  std::vector<uint8_t> exported(static_cast<size_t>(count) * size);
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

  Output out;
  int64_t added = 0, changed = 0, same = 0, ignored = 0;
  ValueText key;
  // One outcome: a line, or an object of the JSON array; nothing with --stat.
  bool anyTold = false;
  auto tell = [&](const char* outcome, const std::string& shownKey, const std::string& line,
                  const std::string& changes) {
    if (options.stat) return;
    if (!jsonOutput) {
      out.Write(line + "\n");
      return;
    }
    JsonObject object;
    object.Text("outcome", outcome);
    // A table without a key column names its records by number alone.
    if (set.keyColumn >= 0) {
      object.Text("key", shownKey);
    } else {
      object.Null("key");
    }
    if (!changes.empty()) object.Raw("changes", changes);
    out.Write((anyTold ? ",\n" : "{\"records\":[\n") + object.str());
    anyTold = true;
  };
  for (int64_t e = 0; e < count; ++e) {
    const uint8_t* record = exported.data() + e * size;
    const ReplayedRecord& r = replay.records[static_cast<size_t>(e)];
    std::string shownKey = "record " + std::to_string(e + 1);
    if (set.keyColumn >= 0) {
      DecodeField(set.columns[set.keyColumn], record, &key);
      // A key may hold a line end, which would forge a line of its own.
      shownKey = jsonOutput ? key.text : EscapeTabField(key.text);
    }
    switch (r.outcome) {
      case ReplayedRecord::Outcome::kNew:
        ++added;
        tell("new", shownKey, "new " + shownKey, "");
        break;
      case ReplayedRecord::Outcome::kIgnored:
        ++ignored;
        tell("ignored", shownKey, "ignored " + shownKey, "");
        break;
      case ReplayedRecord::Outcome::kReplaces: {
        const uint8_t* before = r.replaced < storedCount
                                    ? replacedStored[r.replaced].data()
                                    : exported.data() + (r.replaced - storedCount) * size;
        if (memcmp(before, record, static_cast<size_t>(size)) == 0) {
          ++same;
          tell("same", shownKey, "same " + shownKey, "");
        } else {
          ++changed;
          tell("changes", shownKey,
               jsonOutput
                   ? ""
                   : "changes " + shownKey + ": " + Changes(set.columns, before, record, size),
               jsonOutput ? ChangesJson(set.columns, before, record, size) : "");
        }
        break;
      }
    }
  }
  std::string summary = std::to_string(added) + " new, " + std::to_string(changed) + " changed, " +
                        std::to_string(same) + " the same";
  if (ignored > 0) summary += ", " + std::to_string(ignored) + " ignored";
  if (jsonOutput) {
    JsonObject counts;
    counts.Number("new", added)
        .Number("changed", changed)
        .Number("same", same)
        .Number("ignored", ignored);
    // The counts' members follow the records in the same object.
    std::string members = counts.str().substr(1);
    if (options.stat) {
      out.Write("{" + members + "\n");
    } else {
      out.Write((anyTold ? "\n]," : "{\"records\":[],") + members + "\n");
    }
  } else {
    out.Write(summary + "\n");
  }
  out.Flush();
  if (count > 0 && (!keyed || flags == 0)) {
    EndCommand(kExitFound,
               "the import would change no record: the table's definition is missing "
               "or its key field lies outside the record");
  }
  return kExitOk;
}
