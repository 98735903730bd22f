// Fuzz target: DexImporter::ImportDex on arbitrary export, data and definition files,
// then the index rebuild of the table it reports changed.
//
// Input: a bundle (harness/bundle.h) of the definition, the data file and the export
// (written as import.dex). The table files are written under the name the export's
// header gives when that is a plain file name, else under AIRPORT.DBD.
//
// The import's result is held against the table's own procedure, run on a second
// copy of the same files. The procedure takes one exported record at a time through
// DbTable: look the key up, replace the record when found, else insert it. The data
// files must end up byte for byte the same (the modified time aside, and only when
// something changed). The oracle stops at the last whole record, as the import does.
// It is not compared where the import refuses by design what the procedure would do:
// read past the record (a key outside it) or take every key as equal (a key of no
// bytes, as an empty definition gives). Nor is it compared for table names not of
// the form NAME.DBD.

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness/bundle.h"
#include "fuzz/harness/fatal_end.h"
#include "fuzz/harness/file_guard.h"
#include "fuzz/harness/sandbox.h"
#include "fuzz/harness/tally.h"
#include "navdb/db_table.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "navdb/table_rebuild.h"

using namespace teskar;

namespace {

using Bytes = std::vector<uint8_t>;

// A name the importer takes as a file of the database folder; any other name must
// change nothing at all.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string::npos;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The table files where both the importer and DbTable look for them. The data file
// goes under the name itself (the importer's own check opens database\<name>) and
// under the table's data file name. The definition goes beside each as either names it.
void PutTable(const std::string& name, const Bytes& definition, const Bytes& data) {
  std::string dataName = DbTable::DataFileName(name.c_str());
  fuzz::PutFile("database/" + dataName, data);
  fuzz::PutFile("database/" + DbTable::DefinitionFileName(dataName), definition);
  if (dataName != name) fuzz::PutFile("database/" + name, data);
  size_t dot = name.rfind('.');
  fuzz::PutFile("database/" + (dot == std::string::npos ? name : name.substr(0, dot)) + ".DBT",
                definition);
}

// The procedure itself, one record at a time. False when it cannot be compared.
bool Procedure(const std::string& name) {
  FILE* exportFile = fopen("import.dex", "rb");
  if (exportFile == nullptr) return false;
  uint8_t headerBytes[40];
  if (fread(headerBytes, 1, 40, exportFile) != 40) {
    fclose(exportFile);
    return false;
  }
  ExportHeader header = ExportHeader::Decode(headerBytes);
  if (!header.HasTerminatedName() || Upper(header.tableName) != name) {
    fclose(exportFile);
    return true;  // not the table the files were put under: nothing may change
  }
  DbDefinition definition;
  if (FILE* d = fopen(
          ("database/" + DbTable::DefinitionFileName(DbTable::DataFileName(name.c_str()))).c_str(),
          "rb")) {
    ReadDefinition(d, &definition);
    fclose(d);
  }
  int32_t keyOffset = definition.fields[0].offset;
  int32_t width = definition.fields[0].width;
  bool comparable = true;
  {
    DbTable table(name.c_str(), "r+b");
    int32_t size = header.recordSize;
    if (table.IsOpen() && size == table.header().itemSize && size > 0) {
      if (keyOffset < 0 || width <= 0 || int64_t{keyOffset} + width > size) {
        comparable = false;
      } else {
        Bytes record(static_cast<size_t>(size));
        Bytes found(static_cast<size_t>(size));
        for (int32_t i = 0; i < header.recordCount; ++i) {
          if (fread(record.data(), 1, record.size(), exportFile) != record.size()) break;
          if (table.FindByKey(record.data() + keyOffset, found.data(), size)) {
            table.UpdateCurrent(record.data(), size);
          } else {
            table.Insert(record.data(), size, false);
          }
        }
      }
    }
  }
  fclose(exportFile);
  return comparable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<fuzz::Part> parts = fuzz::SplitBundle(data, size, 3);
  const Bytes& definition = parts[0];
  const Bytes& table = parts[1];
  const Bytes& exported = parts[2];

  std::string name = "AIRPORT.DBD";
  if (exported.size() >= 40) {
    ExportHeader h = ExportHeader::Decode(exported.data());
    if (h.HasTerminatedName() && PlainName(h.tableName)) name = Upper(h.tableName);
  }
  std::string dataFile = "database/" + DbTable::DataFileName(name.c_str());

  // The import, then the rebuild of the table it names.
  fuzz::ResetSandbox();
  PutTable(name, definition, table);
  fuzz::PutFile("import.dex", exported);
  int flags;
  {
    fuzz::ArmedGuard guard;
    DexImporter importer;
    flags = importer.ImportDex("import.dex");
  }
  if (flags != 0 && TableKindByFlag(flags) == nullptr) {
    fuzz::Fail("ImportDex returned " + std::to_string(flags) + ", not one table's flag");
  }
  fuzz::Tally(flags != 0 ? "imported" : "refused");
  Bytes imported = fuzz::GetFile(dataFile);
  if (fuzz::GetFile("import.dex") != exported) fuzz::Fail("the export file was changed");
  if (const TableKind* kind = TableKindByFlag(flags)) {
    fuzz::ArmedGuard guard;
    DexImporter importer;
    RebuildTableIndexes(*kind, &importer);
  }
  fuzz::CheckNothingOutside();

  // The procedure on a fresh copy.
  fuzz::ResetSandbox();
  PutTable(name, definition, table);
  fuzz::PutFile("import.dex", exported);
  // The importer's own check and a table opened by the name agree on the files only
  // for names of the form NAME.DBD. For others the two naming rules can point at
  // different files (even the definition taken as data): there is no one answer.
  bool sameFiles = name.size() > 4 && name.compare(name.size() - 4, 4, ".DBD") == 0;
  bool comparable = Procedure(name) && sameFiles;
  Bytes expected = fuzz::GetFile(dataFile);
  if (comparable) {
    bool changed = expected != table;
    if (changed && imported.size() >= 56 && expected.size() >= 56) {
      memcpy(expected.data() + 12, imported.data() + 12, 4);
    }
    if (imported != expected) {
      size_t i = 0;
      while (i < imported.size() && i < expected.size() && imported[i] == expected[i]) ++i;
      fuzz::Fail("the import differs from the one-at-a-time procedure at byte " +
                 std::to_string(i) + " (sizes " + std::to_string(imported.size()) + ", " +
                 std::to_string(expected.size()) + ")");
    }
  }
  fuzz::CheckNothingOutside();
  return 0;
}
