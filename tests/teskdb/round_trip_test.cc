// dump then make-dex, with the real programs on every sample table: the export made
// from the dump holds the table's records byte for byte, through CSV and through
// JSON; and make-dex's checks of every value, one table of cases, each naming where
// in the input the error is and leaving no output behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

namespace {

using teskdb_testing::Bytes;
using teskdb_testing::DataRecords;
using teskdb_testing::Entries;
using teskdb_testing::ExportRecords;
using teskdb_testing::Lines;
using teskdb_testing::Quote;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;

// Drives dump and make-dex as a pair, then make-dex alone on small inputs. The round trip sends
// each table's dump to a file, makes an export from it and compares that with the table's entry in
// the installed archive, so a loss in either direction shows as differing bytes. The make-dex
// tests write an input where the command runs, then look at the exit status, the messages and what
// is left on disk. The table list feeds only the round trip; the other tests use airport.
struct Table {
  const char* name;     // as teskdb takes it
  const char* archive;  // the generator's file name
  const char* header;   // the export header's name
};

// The names differ in case ("RUNWAY", "Navaid"), so the round trip also needs teskdb to accept a
// table name in any of these spellings. "Communication" shows why the archive has its own member:
// its file is named comm.
const Table kTables[] = {
    {"airport", "airport", "AIRPORT.DBD"},    {"RUNWAY", "runway", "RUNWAY.DBD"},
    {"Navaid", "navaid", "NAVAID.DBD"},       {"ils", "ils", "ILS.DBD"},
    {"waypoint", "waypoint", "WAYPOINT.DBD"}, {"Communication", "comm", "COMM.DBD"},
    {"obstruct", "obstruct", "OBSTRUCT.DBD"},
};

TEST(TeskdbRoundTrip, DumpThenMakeDexGivesBackEveryRecordOfEveryTable) {
  // One installation serves all 14 runs, seven tables in two formats, and made.dex is replaced
  // each time.
  TeskdbInstallation install;
  for (const Table& t : kTables) {
    for (const char* format : {"csv", "json"}) {
      SCOPED_TRACE(std::string(t.name) + " as " + format);
      // The extension matters: make-dex gets no --format below, so the file's name has to tell it
      // whether to read CSV or JSON.
      const std::string dumped = install.workFolder() + "/dump." + format;
      const std::string made = install.path() + "/made.dex";
      RunResult d = install.Teskdb("dump " + std::string(t.name) + " --format " + format + " > " +
                                   Quote(dumped));
      ASSERT_EQ(d.status, 0) << d.error;
      RunResult m =
          install.Teskdb("make-dex " + std::string(t.name) + " " + Quote(dumped) + " -o made.dex");
      ASSERT_EQ(m.status, 0) << m.error;
      Bytes dex = testing_files::ReadFile(made);
      Bytes data = install.ReadEntries(t.archive)[std::string("DATABASE\\") + t.header];
      // The export's header is 40 bytes long; without this check a short file would be read past
      // its end at offsets 32 and 36.
      ASSERT_GE(dex.size(), 40u);
      // Builds the string up to the first zero byte, so the name in the header must be followed by
      // one.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(dex.data())), t.header);
      // The same two numbers stand in both headers but in opposite order: 32 and 36 in the export
      // match 20 and 16 in the table.
      EXPECT_EQ(testing_files::GetU32(dex, 32), testing_files::GetU32(data, 20));
      EXPECT_EQ(testing_files::GetU32(dex, 36), testing_files::GetU32(data, 16));
      EXPECT_TRUE(ExportRecords(dex) == DataRecords(data));
      // Past the headers, 40 bytes here and 56 in the table, both must be equally long, so bytes
      // after the last record would be noticed.
      EXPECT_EQ(dex.size() - 40, data.size() - 56);
    }
  }
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

TEST(TeskdbRoundTrip, CsvFollowsRfc4180) {
  TeskdbInstallation install;
  // A name with a comma and quotes, written into a stored airport.
  install.EditArchive("airport", [](Entries& e) {
    Bytes& data = e["DATABASE\\AIRPORT.DBD"];
    const std::string name = "Say \"Hi\", Airport";
    // The first 56 skips the table's header and the second is the name's offset in the first
    // record. Zeros fill the rest of the 64-byte field; otherwise the end of the old name would
    // remain behind the new one.
    for (size_t i = 0; i < 64; ++i) data[56 + 56 + i] = i < name.size() ? name[i] : 0;
  });
  RunResult r = install.Teskdb("dump airport");
  ASSERT_EQ(r.status, 0) << r.error;
  std::vector<std::string> rows;
  size_t start = 0;
  // Splits at CRLF only, so a row ended by a bare line feed would run into the next, and a last
  // row without CRLF fails the check below.
  while (start < r.output.size()) {
    size_t end = r.output.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every row ends with CRLF";
    rows.push_back(r.output.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            "akey,actr,asta,alat,alon,afaa,aica,aiat,anam,amun,acnm,arnm,aelv,asiz,asch,arwy");
  // The comma forces quotes around the value, and each quote inside it is doubled. The edited
  // airport is the first record, hence the row right after the header.
  EXPECT_NE(rows[1].find(",\"Say \"\"Hi\"\", Airport\","), std::string::npos) << rows[1];
  // Quotes only where needed.
  EXPECT_EQ(rows[2].find('"'), std::string::npos) << rows[2];
}

// A CSV input of the airport table: the header row and the rows given.
std::string AirportCsv(const std::vector<std::string>& rows,
                       const std::string& header = "akey,anam,aelv,asiz,alat") {
  std::string text = header + "\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  return text;
}

TEST(TeskdbMakeDex, EveryBadValueIsNamedAndNothingIsWritten) {
  struct Case {
    const char* name;
    const char* file;  // the input's name, which gives its format
    std::string input;
    std::vector<std::string> errors;  // each expected on standard error
  } cases[] = {
      {"unknown column",
       "in.csv",
       AirportCsv({"ZZZZ,A,1,1,0"}, "akey,anam,aelv,asiz,azzz"),
       {"line 1, column 5 (azzz): the table has no such column"}},
      {"key column missing",
       "in.csv",
       AirportCsv({"A,1"}, "anam,aelv"),
       {"line 1: the key column akey is missing"}},
      {"text longer than its field",
       "in.csv",
       AirportCsv({"ZZZZ," + std::string(65, 'n') + ",1,1,0"}),
       {"line 2, column 2 (anam): a text of 65 bytes does not fit the 64-byte field"}},
      {"key longer than its field",
       "in.csv",
       AirportCsv({"ZZZZZZZZZ,A,1,1,0"}),
       {"line 2, column 1 (akey): a text of 9 bytes does not fit the 8-byte field"}},
      {"character without a Windows-1252 form",
       "in.csv",
       AirportCsv({"ZZZZ,Airport \xE4\xB8\xAD,1,1,0"}),
       {"line 2, column 2 (anam): the character U+4E2D has no Windows-1252 form"}},
      {"text that is not UTF-8",
       "in.csv",
       AirportCsv({"ZZZZ,Airport \xE9,1,1,0"}),
       {"line 2, column 2 (anam): not valid UTF-8"}},
      {"signed number that does not fit",
       "in.csv",
       AirportCsv({"ZZZZ,A,2147483648,1,0"}),
       {"line 2, column 3 (aelv): 2147483648 does not fit a 4-byte signed integer"}},
      {"unsigned number that does not fit",
       "in.csv",
       AirportCsv({"ZZZZ,A,1,256,0", "ZZZY,A,1,-1,0"}),
       {"line 2, column 4 (asiz): 256 does not fit a 1-byte unsigned integer",
        "line 3, column 4 (asiz): -1 does not fit a 1-byte unsigned integer"}},
      {"malformed numbers",
       "in.csv",
       AirportCsv({"ZZZZ,A,1x,1,0", "ZZZY,A,1,1,12.3.4"}),
       {"line 2, column 3 (aelv): \"1x\" is not a whole number",
        "line 3, column 5 (alat): \"12.3.4\" is not a number"}},
      {"a float that is not finite",
       "in.csv",
       AirportCsv({"ZZZZ,A,1,1,1e999"}),
       {"line 2, column 5 (alat): 1e999 does not fit a 8-byte float"}},
      {"hex too long for its field",
       "in.csv",
       AirportCsv({"ZZZZ,A,0x0102030405,1,0"}),
       {"line 2, column 3 (aelv): \"0x0102030405\" holds 5 bytes; the field holds 4"}},
      {"a row of the wrong length",
       "in.csv",
       AirportCsv({"ZZZZ,A,1,1,0", "ZZZY,A,1"}),
       {"line 3: 3 values; the header row names 5"}},
      {"a quote left open",
       "in.csv",
       AirportCsv({"ZZZZ,\"A,1,1,0"}),
       {"line 2: a quoted value is not closed"}},
      {"JSON values named by record and key",
       "in.json",
       "[{\"akey\":\"ZZZZ\",\"aelv\":1},\n {\"akey\":\"ZZZY\",\"aelv\":\"high\",\"anam\":7.5},\n"
       " {\"anam\":\"no key\"}, {\"akey\":\"ZZZX\",\"asiz\":true,\"azzz\":1}]",
       {"record 2 (key ZZZY): aelv: \"high\" is not a whole number",
        "record 3 (no key): the key column akey is missing",
        "record 4 (key ZZZX): asiz: the value is neither a text nor a number",
        "record 4 (key ZZZX): the table has no column azzz"}},
      {"JSON that is not an array of objects",
       "in.json",
       "{\"akey\":\"ZZZZ\"}",
       {"the JSON input must be one array of objects"}},
      {"JSON that does not parse",
       "in.json",
       "[{\"akey\":\"ZZZZ\"},",
       {"line 1: not valid JSON: "}},
  };
  // Shared by all cases: each one overwrites its input file, and an out.dex left by one would make
  // the next fail.
  TeskdbInstallation install;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(testing_files::WriteText(install.File(c.file), c.input));
    // These inputs leave out most of the airport columns. --fill-zero allows that, so the value
    // under test is what gets refused.
    RunResult r =
        install.Teskdb("make-dex airport " + std::string(c.file) + " -o out.dex --fill-zero");
    EXPECT_EQ(r.status, 2) << r.error;
    for (const std::string& error : c.errors) {
      // Searches for the message instead of comparing all of standard error, since other errors
      // and the closing line stand there too.
      EXPECT_NE(r.error.find("teskdb: " + std::string(c.file) + ": " + error), std::string::npos)
          << error << "\n"
          << r.error;
    }
    EXPECT_NE(r.error.find("out.dex is not written"), std::string::npos) << r.error;
    EXPECT_FALSE(testing_files::Exists(install.File("out.dex")));
    // The temporary name beside the output must be gone as well, not just the output itself.
    EXPECT_FALSE(testing_files::Exists(install.File("out.dex.tmp~")));
  }
}

TEST(TeskdbMakeDex, ErrorsBeyondTheFirstHundredAreCounted) {
  TeskdbInstallation install;
  std::vector<std::string> rows;
  // Each row has its own key and exactly one fault, the x in aelv, so 150 rows give 150 errors.
  for (int i = 0; i < 150; ++i) rows.push_back("K" + std::to_string(i) + ",A,x,1,0");
  testing_files::WriteText(install.File("in.csv"), AirportCsv(rows));
  RunResult r = install.Teskdb("make-dex airport in.csv -o out.dex --fill-zero");
  EXPECT_EQ(r.status, 2);
  // 100 errors in full, one line for the other 50, and the closing line with the total make 102.
  EXPECT_EQ(Lines(r.error).size(), 102u) << r.error;
  EXPECT_NE(r.error.find("teskdb: in.csv: and 50 more errors\n"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("teskdb: 150 errors; out.dex is not written\n"), std::string::npos);
}

TEST(TeskdbMakeDex, FillZeroMakesLeftOutColumnsZeroAndAnExistingOutputIsReplacedWhole) {
  TeskdbInstallation install;
  // An output that already exists must not stop the command, and none of its bytes may survive:
  // the size check below allows exactly 312.
  testing_files::WriteText(install.File("out.dex"), "an older export");
  testing_files::WriteText(
      install.File("in.json"),
      "[{\"akey\":\"ZZZA\",\"aelv\":-5,\"alat\":-0.0,\"anam\":\"B\xC3\xA9r\xE2\x82\xAC\"}]");
  RunResult r = install.Teskdb("make-dex airport in.json -o out.dex --fill-zero");
  ASSERT_EQ(r.status, 0) << r.error;
  Bytes dex = testing_files::ReadFile(install.File("out.dex"));
  // The 40-byte header and one airport record of 272 bytes.
  ASSERT_EQ(dex.size(), 40u + 272u);
  // Starts as all zeros, so the columns missing from the input, and the unused ends of the key and
  // name fields, are checked to be zero.
  Bytes expected(272, 0);
  memcpy(expected.data(), "ZZZA", 4);
  // alat is an 8-byte float at offset 20, stored low byte first, so its sign is the top bit of
  // byte 27. As numbers -0.0 and 0.0 compare equal; only the bytes tell them apart.
  expected[20 + 7] = 0x80;  // -0.0, its sign bit kept
  // The name in Windows-1252: the two UTF-8 bytes C3 A9 become E9, and the three of the euro sign,
  // E2 82 AC, become 80.
  const uint8_t name[] = {'B', 0xE9, 'r', 0x80};
  memcpy(expected.data() + 56, name, sizeof name);
  // aelv is signed and stored in two's complement, so -5 is written as 0xFFFFFFFB.
  testing_files::PutU32(expected, 264, static_cast<uint32_t>(-5));
  EXPECT_TRUE(ExportRecords(dex)[0] == expected);
  EXPECT_FALSE(testing_files::Exists(install.File("out.dex.tmp~")));
}

}  // namespace
