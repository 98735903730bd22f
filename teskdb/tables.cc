// tables: one line per table of the catalogue, in the catalogue's order: the
// archive, its layout, its entries, the data file's records and record size, the
// index files it holds and whether its checksums hold. The checksums cover every
// byte, so this reads each archive once in full.

#include <string>

#include "navdb/db_file_header.h"
#include "teskdb/archive_scan.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/json_object.h"
#include "teskdb/output.h"
#include "teskdb/shown_text.h"
#include "teskdb/table_archive.h"
#include "teskdb/table_name.h"

using namespace teskar;

namespace {

// The length test comes first because size() - 4 would wrap around for a shorter name.
bool IsIndexName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return tail == ".DBI";
}

// Builds the eight fields of one table's line. Tables pairs them with its column names by
// position, so a field added or moved here needs the same change there, and each path out must
// return all eight.
std::vector<std::string> TableLine(const Installation& installation, const TableKind& kind) {
  TableArchive archive(installation, kind);
  std::vector<std::string> line = {kind.displayName, archive.ShownName()};
  if (archive.state() != TableArchive::State::kMounted) {
    line.push_back(archive.state() == TableArchive::State::kMissing ? "missing" : "damaged");
    // The display name, the archive and the state (in the layout column) are already in, so five
    // dashes bring the line to eight fields.
    line.insert(line.end(), 5, "-");
    return line;
  }
  line.push_back(archive.Extended() ? "EPD" : "POD");
  line.push_back(std::to_string(archive.EntryCount()));
  std::string records = "-";
  std::string recordSize = "-";
  int data = archive.FindEntry(DataEntryName(kind));
  uint8_t bytes[kDbFileHeaderSize];
  // When the data file is absent or too short to hold a header, both fields stay "-" and the rest
  // of the line is still filled in. The numbers are what the header states; they are not compared
  // with the entry's length.
  if (data >= 0 && archive.ReadEntry(static_cast<uint32_t>(data), 0, bytes, sizeof bytes)) {
    DbFileHeader header = DbFileHeader::Decode(bytes);
    records = std::to_string(header.count);
    recordSize = std::to_string(header.itemSize);
  }
  line.push_back(records);
  line.push_back(recordSize);
  int indexes = 0;
  // Each bool adds 0 or 1 to the count.
  for (uint32_t i = 0; i < archive.EntryCount(); ++i) indexes += IsIndexName(archive.EntryName(i));
  line.push_back(std::to_string(indexes));
  if (!archive.Extended()) {
    line.push_back("-");
  } else {
    // The empty list asks for no entry to be unpacked, so the scan serves only the checksums. One
    // finding or more makes the field "bad".
    ArchiveScan scan = ScanArchive(archive, {});
    line.push_back(ChecksumFindings(archive, scan).empty() ? "ok" : "bad");
  }
  return line;
}

}  // namespace

int Tables(const CommandOptions& options) {
  Installation installation = Installation::Locate(options.install);
  std::vector<std::vector<std::string>> lines;
  {
    // One lock covers the opening and reading of all the archives. The lines are gathered in
    // memory and the block ends before the first output, so the lock is not held while a slow
    // reader takes it.
    InstallationLock lock(installation);
    for (const TableKind& kind : kTableKinds) lines.push_back(TableLine(installation, kind));
  }
  const std::vector<std::string> names = {"table",   "archive",     "layout",      "entries",
                                          "records", "record size", "index files", "checksums"};
  Output out;
  if (options.format == "json") {
    // The same fields, named with "_" for a blank; "-" is null.
    out.Write("[");
    // The separator goes before each object except the first, so no comma follows the last one.
    for (size_t i = 0; i < lines.size(); ++i) {
      JsonObject object;
      for (size_t f = 0; f < names.size(); ++f) {
        std::string name = names[f];
        // "record size" becomes "record_size".
        for (char& c : name) c = c == ' ' ? '_' : c;
        object.Field(name, lines[i][f]);
      }
      out.Write((i > 0 ? ",\n" : "\n") + object.str());
    }
    out.Write("\n]\n");
  } else {
    // Reached with an empty format, which means plain lines, or with an unknown one, which ends
    // the command before any line is written.
    if (!options.format.empty())
      EndCommand(kExitError, "--format " + ShownText(options.format) + ": give json");
    out.Line(names);
    for (const auto& line : lines) out.Line(line);
  }
  out.Flush();
  return kExitOk;
}
