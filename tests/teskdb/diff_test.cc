// teskdb diff held against what TESKAR then does. The exports are every sample export
// and one built to hit the import's corners: a key equal to a stored one as text but
// not over its width, a key given twice, a record equal to the stored one. Each
// record's line must match what the real import left in the archive, and the counts
// the records that changed. The checks TESKAR makes before importing must give its
// texts, and the import must refuse the same exports.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/run/installed_table.h"
#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

namespace {

using teskdb_testing::Bytes;
using teskdb_testing::ExportRecords;
using teskdb_testing::Lines;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;
using testing_files::TableData;

// The table's records by key (the sample's keys are unique).
std::map<std::string, Bytes> RecordsByKey(const TeskdbInstallation& install,
                                          const std::string& archive, const std::string& table) {
  TableData data;
  std::string why;
  EXPECT_TRUE(testing_files::ReadTable(testing_files::ReadEpd(install.Archive(archive)), table,
                                       &data, &why))
      << why;
  std::map<std::string, Bytes> byKey;
  for (const Bytes& record : data.records) byKey[data.key(record)] = record;
  return byKey;
}

// The key as diff shows it: the text up to its first zero byte.
std::string Shown(const std::string& key) { return key.substr(0, key.find('\0')); }

// Runs diff on `exportFile`, then TESKAR, and checks every line of the forecast
// against the table before and after the import.
void HoldDiffAgainstImport(const TeskdbInstallation& install, const std::string& exportFile,
                           const std::string& archive, const std::string& table) {
  const std::map<std::string, Bytes> before = RecordsByKey(install, archive, table);
  RunResult diff = install.Teskdb("diff " + exportFile);
  ASSERT_EQ(diff.status, 0) << diff.output << diff.error;
  RunResult run = install.Teskar(exportFile);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("Successfully completed"), std::string::npos) << run.output;
  const std::map<std::string, Bytes> after = RecordsByKey(install, archive, table);

  std::vector<Bytes> exported = ExportRecords(testing_files::ReadFile(install.File(exportFile)));
  std::vector<std::string> lines = Lines(diff.output);
  ASSERT_EQ(lines.size(), exported.size() + 1) << diff.output;
  int added = 0, changed = 0, same = 0, ignored = 0;
  // The key lies at offset 0 in every sample table; its width is the table's first field's.
  TableData data;
  std::string why;
  testing_files::ReadTable(testing_files::ReadEpd(install.Archive(archive)), table, &data, &why);
  std::map<std::string, const Bytes*> lastByKey;  // what each key's last exported record is
  for (size_t i = 0; i < exported.size(); ++i) {
    const std::string key = data.key(exported[i]);
    const std::string& line = lines[i];
    SCOPED_TRACE(line);
    if (line == "new " + Shown(key)) {
      ++added;
      EXPECT_EQ(before.count(key), 0u);
      EXPECT_EQ(after.count(key), 1u);
      lastByKey[key] = &exported[i];
    } else if (line == "same " + Shown(key)) {
      ++same;
      ASSERT_EQ(after.count(key), 1u);
      lastByKey[key] = &exported[i];
    } else if (line.compare(0, 8 + Shown(key).size() + 2, "changes " + Shown(key) + ": ") == 0) {
      ++changed;
      ASSERT_EQ(after.count(key), 1u);
      lastByKey[key] = &exported[i];
    } else if (line == "ignored " + Shown(key)) {
      ++ignored;
      EXPECT_EQ(after.count(key), before.count(key)) << "an ignored record adds nothing";
      if (before.count(key) != 0) {
        EXPECT_TRUE(after.at(key) == before.at(key)) << "an ignored record changes nothing";
      }
    } else {
      ADD_FAILURE() << "unexpected line";
    }
  }
  // Each record the forecast applied is the one the import left.
  for (const auto& k : lastByKey) {
    ASSERT_EQ(after.count(k.first), 1u) << Shown(k.first);
    EXPECT_TRUE(after.at(k.first) == *k.second) << Shown(k.first);
  }
  // Every other record stayed, and nothing else came.
  size_t untouched = 0;
  for (const auto& b : before) {
    if (lastByKey.count(b.first) == 0) {
      ASSERT_EQ(after.count(b.first), 1u);
      EXPECT_TRUE(after.at(b.first) == b.second) << Shown(b.first);
      ++untouched;
    }
  }
  EXPECT_EQ(after.size(), untouched + lastByKey.size());
  std::string summary = std::to_string(added) + " new, " + std::to_string(changed) + " changed, " +
                        std::to_string(same) + " the same";
  if (ignored > 0) summary += ", " + std::to_string(ignored) + " ignored";
  EXPECT_EQ(lines.back(), summary);
  EXPECT_EQ(static_cast<int>(after.size() - before.size()), added);
}

TEST(TeskdbDiff, EverySampleExportIsForetoldRecordForRecord) {
  struct Case {
    const char* exportFile;
    const char* archive;
    const char* table;
  } cases[] = {
      {"exports/airport-new.dex", "airport", "AIRPORT"},
      {"exports/airport-changed.dex", "airport", "AIRPORT"},
      {"exports/runway.dex", "runway", "RUNWAY"},
      {"exports/comm.dex", "comm", "COMM"},
      {"exports/ils.dex", "ils", "ILS"},
      {"exports/navaid.dex", "navaid", "NAVAID"},
      {"exports/waypoint.dex", "waypoint", "WAYPOINT"},
      {"exports/obstruct.dex", "obstruct", "OBSTRUCT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exportFile);
    TeskdbInstallation install;
    HoldDiffAgainstImport(install, c.exportFile, c.archive, c.table);
    EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
  }
}

TEST(TeskdbDiff, TheImportsCornersAreForetold) {
  TeskdbInstallation install;
  // Built with make-dex: a key equal to a stored one (KSEA) as text but with a byte
  // after its terminator, a new key given twice (the second replaces the first), a
  // record equal to the first of that pair, and a stored record given unchanged.
  RunResult dumped = install.Teskdb("dump airport --key KSEA --format json");
  ASSERT_EQ(dumped.status, 0) << dumped.error;
  std::string seattle = dumped.output.substr(dumped.output.find('{'));
  seattle = seattle.substr(0, seattle.rfind('}') + 1);
  const std::string input = "[\n" + seattle +
                            ",\n{\"akey\":\"0x4b53454100580000\",\"anam\":\"Not Seattle\"},"
                            "\n{\"akey\":\"ZZNEW\",\"anam\":\"First\"},"
                            "\n{\"akey\":\"ZZNEW\",\"anam\":\"Second\"},"
                            "\n{\"akey\":\"ZZNEW\",\"anam\":\"Second\"}\n]";
  testing_files::WriteText(install.File("corners.json"), input);
  RunResult made =
      install.Teskdb("make-dex airport corners.json -o exports/corners.dex --fill-zero");
  ASSERT_EQ(made.status, 0) << made.error;
  RunResult diff = install.Teskdb("diff exports/corners.dex");
  EXPECT_EQ(diff.output,
            "same KSEA\n"
            "ignored KSEA\n"
            "new ZZNEW\n"
            "changes ZZNEW: anam \"First\" -> \"Second\"\n"
            "same ZZNEW\n"
            "1 new, 1 changed, 2 the same, 1 ignored\n");
  HoldDiffAgainstImport(install, "exports/corners.dex", "airport", "AIRPORT");
}

// An export of the airport table: the header (name, record size, count) and `records`
// records of 272 zero bytes, each with its own key.
Bytes AirportExport(const std::string& name, uint32_t recordSize, uint32_t count, size_t records,
                    size_t extraBytes = 0) {
  Bytes b(40 + records * recordSize + extraBytes, 0);
  memcpy(b.data(), name.data(), name.size());
  testing_files::PutU32(b, 32, recordSize);
  testing_files::PutU32(b, 36, count);
  for (size_t i = 0; i < records; ++i) b[40 + i * recordSize] = static_cast<uint8_t>('Q' + i);
  return b;
}

TEST(TeskdbDiff, ExportsTeskarRefusesOrIgnoresAreToldInItsWords) {
  struct Case {
    const char* name;
    Bytes exportFile;
    const char* text;  // diff's line
    bool teskarSays;   // TESKAR prints the same text (it ends silently otherwise)
  } cases[] = {
      {"table name in lower case", AirportExport("airport.dbd", 272, 1, 1),
       "Unknown table: airport.dbd.", false},
      {"record size of another table", AirportExport("AIRPORT.DBD", 92, 1, 1),
       "Invalid record size in export file.", true},
      {"length not a whole number of records", AirportExport("AIRPORT.DBD", 272, 1, 1, 5),
       "Corrupt database import file.", true},
      {"shorter than its header", Bytes(30, 'A'), "Corrupt database import file.", true},
      {"record size of zero", AirportExport("AIRPORT.DBD", 0, 1, 0),
       "Corrupt database import file.", true},
      {"no archive for the table", AirportExport("RUNWAY.DBD", 92, 1, 1),
       "No archive for table Runway.", false},
      {"an archive that may not be replaced", AirportExport("COMM.DBD", 96, 1, 1),
       "Cannot rebuild Communication pod file.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeskdbInstallation install;
    remove(install.Archive("runway").c_str());
    chmod(install.Archive("comm").c_str(), 0444);
    testing_files::WriteFile(install.File("exports/x.dex"), c.exportFile);
    const auto files = install.Snapshot();
    RunResult diff = install.Teskdb("diff exports/x.dex");
    EXPECT_EQ(diff.status, 1) << diff.error;
    EXPECT_EQ(diff.output, std::string(c.text) + "\n");
    EXPECT_TRUE(install.Snapshot() == files) << "diff changes nothing";
    RunResult run = install.Teskar("exports/x.dex");
    EXPECT_EQ(run.output.find("Successfully completed"), std::string::npos) << run.output;
    if (c.teskarSays) {
      EXPECT_NE(run.output.find(std::string("ERROR: ") + c.text), std::string::npos) << run.output;
    }
  }
}

TEST(TeskdbDiff, AMissingExportIsNotFound) {
  TeskdbInstallation install;
  RunResult diff = install.Teskdb("diff exports/none.dex");
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(diff.output, "");
  EXPECT_EQ(diff.error, "teskdb: File not found: exports/none.dex.\n");
}

}  // namespace
