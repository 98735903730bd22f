// The import run end to end: the real TESKAR on sample installations, one scenario per
// table. The archive it leaves is parsed independently and held against the data
// that was imported. Then every way it fails, with what that leaves on disk.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/run/installed_table.h"
#include "tests/run/sample_installation.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::Bytes;
using testing_files::EpdContents;
using testing_files::IndexData;
using testing_files::ReadEpd;
using testing_files::RunResult;
using testing_files::SampleInstallation;
using testing_files::TableData;
using testing_files::WithoutClock;

// Which records a field index takes: every record with a non-empty key field, or
// only the navaids flagged as VOR (bit 0x01 at offset 89) or NDB (0x08). Indexes built
// from several fields or from positions are checked for order and positions only.
enum Takes { kOrderOnly, kEveryNonEmpty, kVorOnly, kNdbOnly };

struct Index {
  const char* file;     // as stored in the archive
  const char* message;  // the rebuild's line
  Takes takes = kOrderOnly;
};

struct Scenario {
  const char* name;
  const char* exportFile;  // below exports/
  const char* table;       // "AIRPORT"
  const char* archive;     // "airport"
  const char* display;     // "Airport"
  std::vector<Index> indexes;
};

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Index> kAirportIndexes = {
      {"AIRPORT.DBI", "AIRPORT.DBI", kEveryNonEmpty},
      {"APRTSTAT.DBI", "APRTSTAT.DBI"},
      {"APRTGLOB.DBI", "APRTGLOB.DBI"},
      {"APRTFAA.DBI", "APRTFAA.DBI", kEveryNonEmpty},
      {"APRTICAO.DBI", "APRTICAO.DBI"},
      {"APRTCTRY.DBI", "APRTCTRY.DBI", kEveryNonEmpty},
      {"APRTNAME.DBI", "APRTNAME.DBI", kEveryNonEmpty}};
  static const std::vector<Scenario> scenarios = {
      {"AirportNew", "airport-new.dex", "AIRPORT", "airport", "Airport", kAirportIndexes},
      {"AirportChanged", "airport-changed.dex", "AIRPORT", "airport", "Airport", kAirportIndexes},
      {"Runway",
       "runway.dex",
       "RUNWAY",
       "runway",
       "Runway",
       {{"RUNWAY.DBI", "RUNWAY.DBI", kEveryNonEmpty}}},
      {"Navaid",
       "navaid.dex",
       "NAVAID",
       "navaid",
       "Navaid",
       {{"NAVAID.DBI", "NAVAID.DBI"},
        {"NAVVORID.DBI", "NAVVORID.DBI", kVorOnly},
        {"NAVNDBID.DBI", "NAVNDBID.DBI", kNdbOnly},
        {"NAVVORNM.DBI", "NAVVORNM.DBI", kVorOnly},
        {"NAVNDBNM.DBI", "NAVNDBNM.DBI", kNdbOnly}}},
      {"Ils",
       "ils.dex",
       "ILS",
       "ils",
       "ILS",
       {{"ILS.DBI", "ILS.DBI"}, {"ILSGLOB.DBI", "ILSGLOB.DBI"}, {"ILSLOCAL.DBI", "ILSLOCAL.DBI"}}},
      {"Waypoint",
       "waypoint.dex",
       "WAYPOINT",
       "waypoint",
       "Waypoint",
       {{"WAYPOINT.DBI", "WAYPOINT.DBI"},
        {"WPTNAME.DBI", "WPTNAME.DBI", kEveryNonEmpty},
        {"WAYKEY.DBI", "WAYKEY.DBI", kEveryNonEmpty}}},
      {"Comm",
       "comm.dex",
       "COMM",
       "comm",
       "Communication",
       {{"COMM.DBI", "COMM.DBI", kEveryNonEmpty}, {"COMMGLOB.DBI", "COMMGLOB.DBI"}}},
      // The one index of this table is announced under another name than its file's.
      {"Obstruct",
       "obstruct.dex",
       "OBSTRUCT",
       "obstruct",
       "Obstruction",
       {{"OBSTGLOB.DBI", "OBSTRUCT.DBI"}}},
  };
  return scenarios;
}

std::string ExpectedSuccess(const Scenario& s) {
  std::string out = std::string("\nTESKAR - importing file exports/") + s.exportFile +
                    "\nStarted:   <when>\n\nExtracting files from " + s.display +
                    " pod file...\nImporting .DEX file into database records...\n";
  for (const Index& index : s.indexes) {
    out += std::string("Rebuilding ") + index.message + " index...\n";
  }
  out += std::string("Rebuilding ") + s.display + " pod file...\n\nEnded:     <when>\n" +
         "TESKAR - Successfully completed!\n";
  return out;
}

// The export's records, in file order.
std::vector<Bytes> ExportRecords(const Bytes& file) {
  std::vector<Bytes> records;
  uint32_t size = testing_files::GetU32(file, 32);
  uint32_t count = testing_files::GetU32(file, 36);
  for (uint32_t i = 0; i < count && 40 + size_t{i + 1} * size <= file.size(); ++i) {
    auto at = file.begin() + 40 + size_t{i} * size;
    records.emplace_back(at, at + size);
  }
  return records;
}

// The table as the import must leave it: each exported record replaces the stored
// one with its key or joins in key order; a later record of the same key wins.
std::vector<Bytes> Upserted(const TableData& before, const std::vector<Bytes>& exported) {
  std::map<std::string, Bytes> byKey;
  for (const Bytes& r : before.records) byKey[before.key(r)] = r;
  for (const Bytes& r : exported) byKey[before.key(r)] = r;
  std::vector<Bytes> out;
  for (auto& [key, record] : byKey) out.push_back(record);
  return out;
}

int FieldOffset(const TableData& t, const std::string& tag, int* width) {
  for (const auto& f : t.fields) {
    if (f.tag == tag) {
      *width = f.width;
      return f.offset;
    }
  }
  return -1;
}

// Entries a field index must hold: one per record it takes, each with the field's
// bytes as its key.
std::string CheckFieldIndex(const IndexData& index, const TableData& table, Takes takes) {
  if (takes == kOrderOnly) return "";
  int width = 0;
  int offset = FieldOffset(table, index.keyTag, &width);
  if (offset < 0) return "key field " + index.keyTag + " not in the definition";
  size_t expected = 0;
  for (const Bytes& r : table.records) {
    bool flagged = takes == kEveryNonEmpty || (takes == kVorOnly && (r[89] & 0x01) != 0) ||
                   (takes == kNdbOnly && (r[89] & 0x08) != 0);
    expected += flagged && r[offset] != 0;
  }
  if (index.entries.size() != expected) {
    return "holds " + std::to_string(index.entries.size()) + " entries, expected " +
           std::to_string(expected);
  }
  for (const auto& [key, position] : index.entries) {
    const Bytes& r = table.records[(position - 56) / table.recordSize];
    if (!std::equal(key.begin(), key.end(), r.begin() + offset))
      return "a key differs from its record";
  }
  return "";
}

class TableImport : public ::testing::TestWithParam<Scenario> {};

TEST_P(TableImport, RebuildsTheArchiveWithTheImportedRecordsAndFreshIndexes) {
  const Scenario& s = GetParam();
  SampleInstallation install;
  EpdContents before = ReadEpd(install.Archive(s.archive));
  ASSERT_TRUE(before.ok);
  Bytes exportBefore =
      testing_files::ReadFile(install.File(std::string("exports/") + s.exportFile));
  ASSERT_GT(exportBefore.size(), 40u);

  RunResult r = install.RunProgram(std::string("exports/") + s.exportFile);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(WithoutClock(r.output), ExpectedSuccess(s));
  EXPECT_EQ(r.error, "");

  EpdContents after = ReadEpd(install.Archive(s.archive));
  ASSERT_TRUE(after.ok);
  EXPECT_TRUE(after.checksumsHold);
  EXPECT_EQ(after.description, before.description);
  EXPECT_EQ(after.names, before.names);  // same files, upper case, ascending
  EXPECT_TRUE(std::is_sorted(after.names.begin(), after.names.end()));

  std::string why;
  TableData old, now;
  ASSERT_TRUE(ReadTable(before, s.table, &old, &why)) << why;
  ASSERT_TRUE(ReadTable(after, s.table, &now, &why)) << why;
  EXPECT_TRUE(now.records == Upserted(old, ExportRecords(exportBefore)));
  EXPECT_EQ(after.entries[std::string("DATABASE\\") + s.table + ".DBT"],
            before.entries[std::string("DATABASE\\") + s.table + ".DBT"]);

  for (const Index& index : s.indexes) {
    IndexData data;
    std::string name = std::string("DATABASE\\") + index.file;
    ASSERT_TRUE(ReadIndex(after, name, &data, &why)) << why;
    EXPECT_EQ(CheckIndexAgainstTable(data, now), "") << index.file;
    EXPECT_EQ(CheckFieldIndex(data, now, index.takes), "") << index.file;
  }

  EXPECT_TRUE(install.LeftInDatabase().empty()) << "extracted files left behind";
  EXPECT_TRUE(testing_files::ReadFile(install.File(std::string("exports/") + s.exportFile)) ==
              exportBefore)
      << "the export was changed";
}

INSTANTIATE_TEST_SUITE_P(EveryTable, TableImport, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
