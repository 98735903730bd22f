// teskdb verify on real sample installations: clean on every table, and for each
// fault planted in a copy a finding that names the table, the file and the place,
// with exit status 1. The faults are planted with the archive tests' own builder, so
// that each fault is the only one (checksums hold unless the fault is a checksum).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/archive/archive_builder.h"
#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

namespace {

using teskdb_testing::Bytes;
using teskdb_testing::Entries;
using teskdb_testing::Fields;
using teskdb_testing::Lines;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;

// The order matters: the test of the sound samples compares these names with verify's lines one by
// one. The spelling must match the first field of the output exactly.
const char* const kTables[] = {"Airport",  "Runway",        "Navaid",     "ILS",
                               "Waypoint", "Communication", "Obstruction"};

// True when `output` holds a finding line whose fields begin with `expected`'s (the
// table, the file, the place and the start of the text).
bool HasFinding(const std::string& output, const std::vector<std::string>& expected) {
  for (const std::string& line : Lines(output)) {
    std::vector<std::string> fields = Fields(line);
    // Other lines are passed over. Since four fields are certain from here on, expected may hold
    // at most four strings.
    if (fields.size() != 4) continue;
    bool all = true;
    for (size_t i = 0; i < expected.size() && all; ++i) {
      // The first three fields must match whole, so "record 4" does not pass for "record 42". The
      // fourth is matched by its start, which lets a case leave out the rest of the text.
      all = i < 3 ? fields[i] == expected[i]
                  : fields[i].compare(0, expected[i].size(), expected[i]) == 0;
    }
    if (all) return true;
  }
  return false;
}

TEST(TeskdbVerify, EverySampleTableIsSound) {
  TeskdbInstallation install;
  RunResult r = install.Teskdb("verify");
  EXPECT_EQ(r.status, 0) << r.output << r.error;
  std::vector<std::string> lines = Lines(r.output);
  // One heading, seven tables and the installation's own line make nine. The assertion stops the
  // test here, before a shorter output is indexed out of range.
  ASSERT_EQ(lines.size(), 9u) << r.output;
  EXPECT_EQ(lines[0], "table\tfile\twhere\tfinding");
  for (size_t i = 0; i < 7; ++i) {
    std::vector<std::string> f = Fields(lines[i + 1]);
    ASSERT_EQ(f.size(), 4u) << lines[i + 1];
    EXPECT_EQ(f[0], kTables[i]);
    EXPECT_EQ(f[3], "ok");
  }
  EXPECT_EQ(lines[8], "installation\t-\t-\tok");
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

TEST(TeskdbVerify, NamedTablesAloneAreChecked) {
  TeskdbInstallation install;
  // The names differ in case from the table names and one comes twice. The expected text shows one
  // line per table, in the order first named, and no line for the installation.
  RunResult r = install.Teskdb("verify comm WAYPOINT comm");
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.output,
            "table\tfile\twhere\tfinding\n"
            "Communication\tsystem\\comm.epd\t-\tok\n"
            "Waypoint\tsystem\\waypoint.epd\t-\tok\n");
}

// Flipping a bit changes the byte whatever its value was, and at() throws if the offset lies
// outside the file.
void FlipByte(Bytes& bytes, size_t at) { bytes.at(at) ^= 0x40; }

// Counts records from 0, while verify's findings count them from 1. Nothing checks the bounds, so
// both records must lie whole within the file.
void SwapRecords(Bytes& dataFile, size_t a, size_t b) {
  const size_t size = testing_files::GetU32(dataFile, 20);
  for (size_t i = 0; i < size; ++i)
    std::swap(dataFile[56 + a * size + i], dataFile[56 + b * size + i]);
}

// Each case plants one fault in a fresh installation and names the line verify must print for it.
// Findings about stray files carry "installation" in place of a table, and paths are expected with
// backslashes although the files are made with slashes.
TEST(TeskdbVerify, EachPlantedFaultIsFoundAndNamed) {
  struct Case {
    const char* name;
    std::function<void(const TeskdbInstallation&)> plant;
    std::vector<std::string> finding;  // table, file, where, start of the text
  } cases[] = {
      {"flipped byte in an entry",
       [](const TeskdbInstallation& in) {
         // Byte 100 of the runway data file, behind the directory of three entries.
         Bytes archive = testing_files::ReadFile(in.Archive("runway"));
         // The header takes 272 bytes and the directory 3 * 80 = 240, so entry 0 starts at 512 and
         // the flipped byte is at 612. The archive is not rebuilt, which leaves the stored
         // checksum as it was.
         FlipByte(archive, 272 + 3 * 80 + 100);
         testing_files::WriteFile(in.Archive("runway"), archive);
       },
       {"Runway", "DATABASE\\RUNWAY.DBD", "entry 0", "the entry checksum does not hold"}},
      {"wrong data checksum",
       [](const TeskdbInstallation& in) {
         Bytes archive = testing_files::ReadFile(in.Archive("waypoint"));
         // This byte is in the last four of the 272-byte header, so the stored checksum changes
         // and the entries do not.
         FlipByte(archive, 268);
         testing_files::WriteFile(in.Archive("waypoint"), archive);
       },
       {"Waypoint", "system\\waypoint.epd", "-", "the data checksum does not hold"}},
      {"records out of key order",
       [](const TeskdbInstallation& in) {
         // Records 40 and 41 counted from 0 are 41 and 42 in the finding. After the swap the
         // smaller key comes second, so record 42 is the one named.
         in.EditArchive("obstruct",
                        [](Entries& e) { SwapRecords(e["DATABASE\\OBSTRUCT.DBD"], 40, 41); });
       },
       {"Obstruction", "DATABASE\\OBSTRUCT.DBD", "record 42",
        "its key is not above the key of record 41"}},
      {"an index file changed by one entry",
       [](const TeskdbInstallation& in) {
         in.EditArchive("airport", [](Entries& e) {
           // Entry 5 of the name index points at the next record.
           Bytes& index = e["DATABASE\\APRTNAME.DBI"];
           const size_t item = testing_files::GetU32(index, 20);
           // Index entries start at byte 68 and are counted from 0. The pointer is the last four
           // bytes of an entry: with entries of 12 bytes, entry 5 would have it at 68 + 60 + 8 =
           // 136. The 272 added below is the step to the next record, not the archive's header
           // length.
           const size_t at = 68 + 5 * item + item - 4;
           testing_files::PutU32(index, at, testing_files::GetU32(index, at) + 272);
         });
       },
       {"Airport", "DATABASE\\APRTNAME.DBI", "index entry 5",
        "differs from the rebuilt index (1 entry"}},
      {"a data file cut short",
       [](const TeskdbInstallation& in) {
         // Leaves 100 whole records and 7 bytes of the next, so record 101 is the first one cut.
         // The header keeps its count of 3094.
         in.EditArchive("navaid",
                        [](Entries& e) { e["DATABASE\\NAVAID.DBD"].resize(56 + 108 * 100 + 7); });
       },
       {"Navaid", "DATABASE\\NAVAID.DBD", "record 101",
        "cut short: the header counts 3094 records"}},
      {"a missing archive",
       [](const TeskdbInstallation& in) { remove(in.Archive("ils").c_str()); },
       {"ILS", "system\\ils.epd", "-", "the archive is missing"}},
      {"a leftover temporary archive",
       [](const TeskdbInstallation& in) {
         testing_files::WriteText(in.File("system/AIRPORT.EPD.TMP~"), "half an archive");
       },
       {"installation", "system\\AIRPORT.EPD.TMP~", "-", "left over from an interrupted import"}},
      {"the run folder of a killed import",
       [](const TeskdbInstallation& in) {
         // The folders alone are enough for a finding, and it names the outer one only.
         testing_files::MakeFolders(in.File("TESKAR-RUN-k1lled/DATABASE"));
       },
       {"installation", "TESKAR-RUN-k1lled", "-", "left over from an interrupted import"}},
      {"the temporary archive of a killed import",
       [](const TeskdbInstallation& in) {
         testing_files::WriteText(in.File("system/AIRPORT.EPD-k1lled.TMP~"), "half an archive");
       },
       {"installation", "system\\AIRPORT.EPD-k1lled.TMP~", "-",
        "left over from an interrupted import"}},
      {"a leftover unpacked data file",
       [](const TeskdbInstallation& in) {
         testing_files::MakeFolders(in.File("DATABASE"));
         testing_files::WriteText(in.File("DATABASE/COMM.DBD"), "half a table");
       },
       {"installation", "DATABASE\\COMM.DBD", "-", "left over from an interrupted import"}},
      {"an index missing from the archive",
       [](const TeskdbInstallation& in) {
         in.EditArchive("ils", [](Entries& e) { e.erase("DATABASE\\ILSLOCAL.DBI"); });
       },
       {"ILS", "DATABASE\\ILSLOCAL.DBI", "-", "missing from the archive"}},
      {"two entries of one name",
       [](const TeskdbInstallation& in) {
         Entries entries = in.ReadEntries("runway");
         std::vector<archive_testing::RawEntry> raw;
         // A map cannot hold one name twice, so the entries go into a vector and the last is added
         // again. In name order RUNWAY.DBT is entry 2, which makes its copy entry 3.
         for (const auto& e : entries) raw.push_back({e.first, e.second, 0});
         raw.push_back(raw.back());
         testing_files::WriteFile(in.Archive("runway"), archive_testing::BuildEpd("runways", raw));
       },
       {"Runway", "system\\runway.epd", "entry 3",
        "the name \"DATABASE\\RUNWAY.DBT\" is entry 2's too"}},
      {"an archive whose directory runs past its end",
       [](const TeskdbInstallation& in) {
         Bytes archive = testing_files::ReadFile(in.Archive("comm"));
         // The entry count is at byte 260. A million entries of 80 bytes would need 80,000,272
         // bytes with the header.
         testing_files::PutU32(archive, 260, 1000000);
         testing_files::WriteFile(in.Archive("comm"), archive);
       },
       {"Communication", "system\\comm.epd", "-", "its directory of 1000000 entries reaches past"}},
      {"an archive shorter than its header",
       [](const TeskdbInstallation& in) {
         Bytes archive = testing_files::ReadFile(in.Archive("obstruct"));
         archive.resize(100);
         testing_files::WriteFile(in.Archive("obstruct"), archive);
       },
       {"Obstruction", "system\\obstruct.epd", "-", "shorter than its 272-byte header"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case keeps one fault from showing up in the next.
    TeskdbInstallation install;
    c.plant(install);
    RunResult r = install.Teskdb("verify");
    EXPECT_EQ(r.status, 1) << r.output << r.error;
    EXPECT_TRUE(HasFinding(r.output, c.finding)) << r.output;
    // The table's summary counts its faults; the other tables stay ok.
    for (const char* table : kTables) {
      // A finding for "installation" equals no table name, so in those cases all seven tables must
      // be ok.
      if (c.finding[0] == table) continue;
      bool ok = false;
      for (const std::string& line : Lines(r.output)) {
        std::vector<std::string> f = Fields(line);
        ok = ok || (f.size() == 4 && f[0] == table && f[3] == "ok");
      }
      EXPECT_TRUE(ok) << table << "\n" << r.output;
    }
    EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
  }
}

TEST(TeskdbVerify, EveryDamagedEntryOfAnUnmountableArchiveIsListed) {
  TeskdbInstallation install;
  // The runway archive's three entries: the first loses its name's terminator and
  // points past the end, the third runs past the end. Mounting stops at the first
  // fault; verify lists all three, in directory order.
  Bytes archive = testing_files::ReadFile(install.Archive("runway"));
  const size_t first = 272, third = 272 + 2 * 80;
  // Fills all 64 bytes of the name field, leaving no room for a zero byte.
  memset(&archive[first], 'N', 64);
  testing_files::PutU32(archive, first + 68, 0x7FFFFFF0);
  // The length is at 64 in a directory entry and the position at 68. This length is so large that
  // adding the entry's start in 32 bits would wrap round: 512 + 0xFFFFFF00 gives 256, which would
  // seem to lie inside the file.
  testing_files::PutU32(archive, third + 64, 0xFFFFFF00);
  testing_files::WriteFile(install.Archive("runway"), archive);

  RunResult r = install.Teskdb("verify runway");
  EXPECT_EQ(r.status, 1) << r.error;
  const std::string listed =
      "Runway\tsystem\\runway.epd\tentry 0\tits name fills its field without a terminator\n"
      "Runway\tsystem\\runway.epd\tentry 0\tlies past the end of the file\n"
      "Runway\tsystem\\runway.epd\tentry 2\tlies past the end of the file\n";
  // The three lines are sought as one string, so their order counts and nothing may stand between
  // them.
  EXPECT_NE(r.output.find(listed), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("entry 1"), std::string::npos) << r.output;
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

TEST(TeskdbVerify, ManyKeyFaultsAreCountedBeyondTheListedOnes) {
  TeskdbInstallation install;
  install.EditArchive("waypoint", [](Entries& e) {
    // The loop stops at 50 because going on to 99 would swap each pair back. Records 2 to 100 then
    // each have a key below the one before. Of these 99 faults 79 are expected in the closing
    // line, which leaves 20 listed one by one.
    Bytes& data = e["DATABASE\\WAYPOINT.DBD"];
    // Reverse the first 100 records: 99 keys are out of order.
    for (size_t i = 0; i < 50; ++i) SwapRecords(data, i, 99 - i);
  });
  RunResult r = install.Teskdb("verify waypoint");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(HasFinding(r.output, {"Waypoint", "DATABASE\\WAYPOINT.DBD", "-",
                                    "and 79 more records out of key order"}))
      << r.output;
}

}  // namespace
