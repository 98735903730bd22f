// verify [TABLE...]: every check of each named table (all tables, and the
// installation as a whole, when none is named). With --positions, also the records
// whose position is impossible (faults) or 0,0 (listed only). Per table: the archive
// is there, parses and is whole; both checksums hold; the data file's header is sound
// and its records fill it; the keys ascend; and every index file is byte for byte what
// the table's rebuild makes from the data file (the time stamp aside). For the
// installation: no file is left over from an interrupted import.
//
// The archive is read once, front to back, for its checksums, and its data file and
// definition are unpacked into the scratch folder on the way; the library's own
// rebuild then makes the indexes there, and each is compared with the archive's.
//
// Output: a header line, then per finding the table, the file, where in the file
// and what is wrong; after each table a summary line ("ok" or the number of faults).
// A finding's file is the archive, an entry of it (DATABASE\AIRPORT.DBI) or a file of
// the installation; records count from 1, archive entries and index entries from 0.
// --format json gives one object instead: per table its faults ("findings") and the
// records only listed ("listed", those at 0,0).

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/pod_open.h"
#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/dex_importer.h"
#include "navdb/table_rebuild.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/temp_folder.h"
#include "teskdb/archive_scan.h"
#include "teskdb/columns.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/finding.h"
#include "teskdb/index_comparison.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/json_object.h"
#include "teskdb/leftover_files.h"
#include "teskdb/output.h"
#include "teskdb/position_check.h"
#include "teskdb/record_stream.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/table_archive.h"
#include "teskdb/table_name.h"

using namespace teskar;

namespace {

// Findings of one kind listed for one file before the rest are only counted: a
// shuffled table would otherwise print a line per record.
constexpr int kListedPerKind = 20;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsIndexName(const std::string& name) {
  const std::string upper = Upper(name);
  return upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".DBI") == 0;
}

std::string Records(int64_t n) { return std::to_string(n) + (n == 1 ? " record" : " records"); }

// The definition's checks; true when its key field can be compared.
bool CheckDefinition(const DbDefinition& definition, int32_t recordSize, const std::string& file,
                     Findings* found) {
  if (definition.count <= 0) {
    found->push_back({file, "-", "declares no fields"});
    return false;
  }
  if (recordSize <= 0) return false;
  for (int slot = 0; slot < definition.count; ++slot) {
    const DbField& field = definition.fields[slot];
    if (field.offset < 0 || field.width < 0 || int64_t{field.offset} + field.width > recordSize) {
      found->push_back({file, "field " + std::to_string(slot + 1),
                        FieldName(definition, slot) + " (offset " + std::to_string(field.offset) +
                            ", width " + std::to_string(field.width) + ") lies outside the " +
                            std::to_string(recordSize) + "-byte record"});
    }
  }
  const DbField& key = definition.fields[0];
  if (key.width <= 0) {
    found->push_back({file, "field 1", "the key field has no width: the import imports nothing"});
    return false;
  }
  return key.offset >= 0 && int64_t{key.offset} + key.width <= recordSize;
}

// The data file's header against the file's length; true when its records can be read.
bool CheckDataHeader(const DbFileHeader& header, int64_t size, const std::string& file,
                     Findings* found) {
  if (size < kDbFileHeaderSize) {
    found->push_back({file, "-", "shorter than its 56-byte header"});
    return false;
  }
  if (header.itemSize <= 0) {
    found->push_back(
        {file, "-", "its header gives a record size of " + std::to_string(header.itemSize)});
    return false;
  }
  if (header.count < 0) {
    found->push_back({file, "-", "its header counts " + std::to_string(header.count) + " records"});
    return false;
  }
  const int64_t held = (size - kDbFileHeaderSize) / header.itemSize;
  const int64_t rest = (size - kDbFileHeaderSize) % header.itemSize;
  if (held < header.count) {
    found->push_back({file, "record " + std::to_string(held + 1),
                      "cut short: the header counts " + Records(header.count) + " of " +
                          std::to_string(header.itemSize) + " bytes, the file holds " +
                          Records(held) +
                          (rest > 0 ? " and " + std::to_string(rest) + " bytes" : "")});
    return false;
  }
  const int64_t after = size - kDbFileHeaderSize - int64_t{header.count} * header.itemSize;
  if (after > 0) {
    found->push_back({file, "-", std::to_string(after) + " bytes follow its last record"});
  }
  return true;
}

// Keys must ascend as the table's insertion compares them: as text, at most the
// key's width, each greater than the one before.
void CheckKeyOrder(FILE* data, const DbFileHeader& header, const DbField& key,
                   const std::string& file, Findings* found) {
  RecordStream records(data, kDbFileHeaderSize, header.count, header.itemSize);
  std::vector<char> previous(static_cast<size_t>(key.width));
  bool first = true;
  int64_t faults = 0;
  while (const uint8_t* record = records.Next()) {
    const char* current = reinterpret_cast<const char*>(record + key.offset);
    if (!first) {
      int order = strncmp(previous.data(), current, static_cast<size_t>(key.width));
      if (order >= 0 && ++faults <= kListedPerKind) {
        found->push_back(
            {file, "record " + std::to_string(records.number()),
             order == 0 ? "its key equals the key of record " + std::to_string(records.number() - 1)
                        : "its key is not above the key of record " +
                              std::to_string(records.number() - 1)});
      }
    }
    memcpy(previous.data(), current, previous.size());
    first = false;
  }
  if (faults > kListedPerKind) {
    found->push_back(
        {file, "-",
         "and " + std::to_string(faults - kListedPerKind) + " more records out of key order"});
  }
}

// Every check of one table; the scratch copies it makes are gone when it returns.
// `shown` receives the archive's name as the installation has it. With `positions`,
// the records at 0,0 go to `listed`, which holds no faults.
Findings VerifyTable(const TableArchive& archive, std::string* shown, bool positions,
                     Findings* listed) {
  Findings found;
  const TableKind& kind = archive.kind();
  *shown = archive.ShownName();
  if (archive.state() == TableArchive::State::kMissing) {
    found.push_back({archive.ShownName(), "-", "the archive is missing"});
    return found;
  }
  if (archive.state() == TableArchive::State::kDamaged) return DescribeDamage(archive);
  for (Finding& f : CheckDirectory(archive)) found.push_back(f);

  const std::string dataName = DataEntryName(kind);  // DATABASE\AIRPORT.DBD
  const std::string definitionName = DefinitionEntryName(kind);
  const int data = archive.FindEntry(dataName);
  const int definition = archive.FindEntry(definitionName);
  if (data < 0) found.push_back({dataName, "-", "missing from the archive"});
  if (definition < 0) found.push_back({definitionName, "-", "missing from the archive"});

  platform::MakeFolder("DATABASE");
  std::vector<EntryCopy> copies;
  if (data >= 0) copies.push_back({static_cast<uint32_t>(data), dataName});
  if (definition >= 0) copies.push_back({static_cast<uint32_t>(definition), definitionName});
  ArchiveScan scan = ScanArchive(archive, copies);
  for (Finding& f : ChecksumFindings(archive, scan)) found.push_back(f);

  struct Cleanup {
    ~Cleanup() { platform::RemoveFolderTree("DATABASE"); }
  } cleanup;
  if (data < 0) return found;

  DbFileHeader header;
  bool sound;
  {
    platform::FileHandle file(dataName, "rb");
    const int64_t size = platform::FileSize(dataName.c_str());
    uint8_t bytes[kDbFileHeaderSize] = {};
    if (!file || size < 0) EndCommand(kExitError, "cannot read the unpacked " + dataName);
    if (size >= kDbFileHeaderSize) {
      platform::ReadFileAt(file.get(), 0, bytes, sizeof bytes);
      header = DbFileHeader::Decode(bytes);
    }
    sound = CheckDataHeader(header, size, dataName, &found);
    DbDefinition fields;
    if (definition >= 0) {
      platform::FileHandle stream(PodOpen("", definitionName.c_str(), "rt"));
      if (!stream) EndCommand(kExitError, "cannot read the unpacked " + definitionName);
      ReadDefinition(stream.get(), &fields);
      stream.Close();
      const bool keyed =
          CheckDefinition(fields, sound ? header.itemSize : 0, definitionName, &found);
      if (sound && keyed) CheckKeyOrder(file.get(), header, fields.fields[0], dataName, &found);
      if (sound && positions) {
        CheckPositions(file.get(), header, kind, fields, dataName, kListedPerKind, &found, listed);
      }
    }
  }
  if (!sound || definition < 0) return found;

  // The indexes as the import's rebuild makes them from this data file.
  DexImporter importer;
  RebuildTableIndexes(kind, &importer);
  StopIfInterrupted();
  if (importer.WriteFailed()) {
    EndCommand(kExitError, "cannot rebuild the indexes in the temporary folder");
  }
  std::set<std::string> rebuilt;
  for (const std::string& index : importer.RebuiltIndexFiles()) {
    rebuilt.insert(Upper(index));
    const int entry = archive.FindEntry(index);
    const bool made = platform::FileSize(index.c_str()) >= 0;
    if (entry < 0 && made) {
      found.push_back({index, "-", "missing from the archive"});
    } else if (entry >= 0 && !made) {
      found.push_back({index, "-", "the table's rebuild makes no such index from this table"});
    } else if (entry >= 0) {
      CompareIndex(archive, static_cast<uint32_t>(entry), index, index, &found);
    }
  }
  for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
    const std::string name = archive.EntryName(i);
    if (IsIndexName(name) && rebuilt.count(Upper(name)) == 0) {
      found.push_back({name, "entry " + std::to_string(i),
                       "not an index of this table: the next import packs it unchanged"});
    }
  }
  return found;
}

// The findings as a JSON array of objects.
std::string FindingsJson(const Findings& found) {
  std::string text = "[";
  for (size_t i = 0; i < found.size(); ++i) {
    if (i > 0) text += ',';
    JsonObject object;
    object.Text("file", found[i].file).Text("where", found[i].where).Text("finding", found[i].text);
    text += object.str();
  }
  return text + "]";
}

std::string Summary(size_t faults) {
  if (faults == 0) return "ok";
  return std::to_string(faults) + (faults == 1 ? " fault" : " faults");
}

}  // namespace

int Verify(const CommandOptions& options, const std::vector<std::string>& tables) {
  std::vector<const TableKind*> kinds;
  for (const std::string& name : tables) {
    const TableKind* kind = &TableKindNamed(name);
    bool seen = false;
    for (const TableKind* k : kinds) seen = seen || k == kind;
    if (!seen) kinds.push_back(kind);
  }
  const bool whole = kinds.empty();
  if (whole) {
    for (const TableKind& kind : kTableKinds) kinds.push_back(&kind);
  }
  Installation installation = Installation::Locate(options.install);
  ScratchFolder scratch;
  InstallationLock lock(installation);
  // Every archive is opened first, so the lock can go before the checks and the
  // output (on POSIX; see installation_lock.h).
  std::vector<std::unique_ptr<TableArchive>> archives;
  for (const TableKind* kind : kinds) {
    archives.push_back(std::make_unique<TableArchive>(installation, *kind));
  }
  lock.OpensDone();

  const bool json = options.format == "json";
  if (!json && !options.format.empty())
    EndCommand(kExitError, "--format " + ShownText(options.format) + ": give json");
  Output out;
  if (json) {
    out.Write("{\"tables\":[");
  } else {
    out.Line({"table", "file", "where", "finding"});
  }
  size_t faults = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const TableKind* kind = kinds[i];
    std::string archive;
    Findings listed;
    Findings found = VerifyTable(*archives[i], &archive, options.positions, &listed);
    if (json) {
      JsonObject object;
      object.Text("table", kind->displayName)
          .Text("archive", archive)
          .Number("faults", static_cast<int64_t>(found.size()))
          .Raw("findings", FindingsJson(found))
          .Raw("listed", FindingsJson(listed));
      out.Write((i == 0 ? "\n" : ",\n") + object.str());
    } else {
      for (const Finding& f : found) out.Line({kind->displayName, f.file, f.where, f.text});
      for (const Finding& f : listed) out.Line({kind->displayName, f.file, f.where, f.text});
      out.Line({kind->displayName, archive, "-", Summary(found.size())});
    }
    out.Flush();
    faults += found.size();
  }
  if (json) out.Write("\n]");
  if (whole) {
    Findings found = FindLeftoverFiles(installation);
    if (json) {
      JsonObject object;
      object.Number("faults", static_cast<int64_t>(found.size()))
          .Raw("findings", FindingsJson(found));
      out.Write(",\n\"installation\":" + object.str());
    } else {
      for (const Finding& f : found) out.Line({"installation", f.file, f.where, f.text});
      out.Line({"installation", "-", "-", Summary(found.size())});
    }
    faults += found.size();
  }
  if (json) out.Write(",\n\"faults\":" + std::to_string(faults) + "}\n");
  out.Flush();
  return faults == 0 ? kExitOk : kExitFound;
}
