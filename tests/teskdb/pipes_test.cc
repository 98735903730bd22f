// teskdb in pipes and scripts, with the real program: "-" for standard input and
// output; a reader that stops early (status 141, quietly, the scratch folder gone);
// a failed write of any other kind, help included (status 2 and the reason); JSON
// Lines and every --format json output parsed back; CSV without a header or CRLF.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

namespace {

using json = nlohmann::json;
using teskdb_testing::Bytes;
using teskdb_testing::Fields;
using teskdb_testing::JsonLines;
using teskdb_testing::Lines;
using teskdb_testing::Quote;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;

TEST(TeskdbPipes, AReaderThatStopsEarlyEndsTeskdbQuietlyWith141) {
  TeskdbInstallation install;
  for (const char* command :
       {"dump comm", "dump waypoint --format jsonl", "make-dex airport in.csv -o - --update"}) {
    SCOPED_TRACE(command);
    testing_files::WriteText(install.File("in.csv"), "akey,aelv\nKSEA,1\n");
    RunResult r = install.Bash(std::string("$T ") + command + " | head -1 >/dev/null; " +
                               "echo ${PIPESTATUS[0]}");
    // A dump of a whole table fills the pipe long before head has gone.
    if (std::string(command).find("make-dex") == std::string::npos) {
      EXPECT_EQ(r.output, "141\n");
      EXPECT_EQ(r.error, "");
    } else {
      EXPECT_TRUE(r.output == "141\n" || r.output == "0\n") << r.output;
    }
    EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
  }
}

TEST(TeskdbPipes, EveryOtherFailedWriteGivesTheReason) {
  TeskdbInstallation install;
  for (const char* command : {"--help", "--version", "help dump", "version", "dump --help",
                              "tables", "dump airport --key KSEA"}) {
    SCOPED_TRACE(command);
    RunResult r = install.Bash(std::string("$T ") + command + " >/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.error, "teskdb: cannot write to standard output: No space left on device\n");
  }
  // An output file that cannot be made says why, too.
  RunResult dumped = install.Teskdb("dump airport --key KSEA");
  testing_files::WriteText(install.File("k.csv"), dumped.output);
  RunResult made = install.Teskdb("make-dex airport k.csv -o no-such-folder/k.dex");
  EXPECT_EQ(made.status, 2);
  EXPECT_EQ(made.error, "teskdb: cannot write no-such-folder/k.dex: No such file or directory\n");
}

TEST(TeskdbPipes, DashIsStandardInputAndOutput) {
  TeskdbInstallation install;
  RunResult dumped = install.Teskdb("dump waypoint --format jsonl");
  ASSERT_EQ(dumped.status, 0);
  testing_files::WriteText(install.File("w.jsonl"), dumped.output);
  RunResult made = install.Teskdb("make-dex waypoint w.jsonl -o made.dex");
  ASSERT_EQ(made.status, 0) << made.error;
  const Bytes expected = testing_files::ReadFile(install.File("made.dex"));

  // JSON Lines through a pipe, the export out through another.
  RunResult piped = install.Bash("$T make-dex waypoint - --format jsonl -o - <w.jsonl >piped.dex");
  ASSERT_EQ(piped.status, 0) << piped.error;
  EXPECT_EQ(piped.error, "teskdb: standard output: 10000 records of table waypoint\n");
  EXPECT_TRUE(testing_files::ReadFile(install.File("piped.dex")) == expected);

  // CSV is the default for "-"; show reads "-" as it reads the file. Each run of a
  // pipeline of three takes the installation's lock, which the first holds until its
  // output is read: none may wait for another forever.
  RunResult csv = install.Bash(
      "timeout 60 bash -c '$T dump waypoint | $T make-dex waypoint - -o - | "
      "$T show - --format csv' >round.csv && $T dump waypoint | cmp - round.csv");
  EXPECT_EQ(csv.status, 0) << csv.error;
  RunResult shown = install.Teskdb("show made.dex");
  RunResult shownPiped = install.Bash("$T show - <made.dex");
  EXPECT_EQ(shownPiped.status, 0);
  EXPECT_EQ(shownPiped.output, shown.output);
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());

  // A failed make-dex writes nothing to standard output.
  RunResult bad = install.Bash("echo 'wkey,nope' | $T make-dex waypoint - -o - --fill-zero");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output, "");
}

TEST(TeskdbPipes, JsonLinesHoldTheRecordsOfTheJsonArray) {
  TeskdbInstallation install;
  for (const char* command : {"dump comm", "show exports/comm.dex"}) {
    SCOPED_TRACE(command);
    RunResult array = install.Teskdb(std::string(command) + " --format json");
    RunResult lines = install.Teskdb(std::string(command) + " --format jsonl");
    ASSERT_EQ(lines.status, 0) << lines.error;
    json parsed = json::parse(array.output);
    std::vector<json> records = JsonLines(lines.output);
    ASSERT_EQ(records.size(), parsed.size());
    for (size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i], parsed[i]) << i;
  }
}

TEST(TeskdbPipes, CsvMayLeaveOutItsHeaderAndCarriageReturns) {
  TeskdbInstallation install;
  RunResult plain = install.Teskdb("dump airport --key KSEA");
  RunResult bare = install.Teskdb("dump airport --key KSEA --no-header --line-ends lf");
  std::string row = Lines(plain.output)[1];
  ASSERT_EQ(row.back(), '\r');
  EXPECT_EQ(bare.output, row.substr(0, row.size() - 1) + "\n");
  EXPECT_EQ(install.Teskdb("dump airport --line-ends cr").status, 2);
}

TEST(TeskdbPipes, EveryJsonOutputParsesAndSaysWhatTheLinesSay) {
  TeskdbInstallation install;
  // tables: the same fields, numbers as numbers and "-" as null.
  remove(install.Archive("navaid").c_str());
  json tables = json::parse(install.Teskdb("tables --format json").output);
  std::vector<std::string> lines = Lines(install.Teskdb("tables").output);
  ASSERT_EQ(tables.size(), 7u);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(tables[0]["table"], "Airport");
  EXPECT_EQ(tables[0]["records"], std::stoi(Fields(lines[1])[4]));
  EXPECT_EQ(tables[0]["record_size"], 272);
  EXPECT_EQ(tables[0]["index_files"], 7);
  EXPECT_EQ(tables[0]["checksums"], "ok");
  EXPECT_EQ(tables[2]["layout"], "missing");
  EXPECT_TRUE(tables[2]["records"].is_null());

  json fields = json::parse(install.Teskdb("fields airport --format json").output);
  ASSERT_EQ(fields.size(), 16u);
  EXPECT_EQ(fields[0], json::parse(R"({"tag":"akey","offset":0,"width":8,"type":"C",
                                       "description":"Airport identifier"})"));

  // verify: a table's findings and counts, the installation's, the total.
  Bytes waypoint = testing_files::ReadFile(install.Archive("waypoint"));
  waypoint[2000] ^= 1;
  testing_files::WriteFile(install.Archive("waypoint"), waypoint);
  testing_files::WriteText(install.File("system/airport.epd.TMP~"), "");
  RunResult verified = install.Teskdb("verify --format json");
  EXPECT_EQ(verified.status, 1);
  json verify = json::parse(verified.output);
  ASSERT_EQ(verify["tables"].size(), 7u);
  EXPECT_EQ(verify["tables"][0]["faults"], 0);
  EXPECT_EQ(verify["tables"][4]["table"], "Waypoint");
  EXPECT_GE(verify["tables"][4]["faults"], 1);
  EXPECT_EQ(verify["tables"][4]["findings"][0]["file"], "system\\waypoint.epd");
  EXPECT_EQ(verify["installation"]["faults"], 1);
  EXPECT_EQ(verify["installation"]["findings"][0]["finding"],
            "left over from an interrupted import");
  int total = 0;
  for (const json& t : verify["tables"]) total += t["faults"].get<int>();
  EXPECT_EQ(verify["faults"], total + 1);
  json one = json::parse(install.Teskdb("verify airport --format json").output);
  EXPECT_FALSE(one.contains("installation"));

  // diff: each outcome, the changes column by column, and the counts.
  RunResult diffed = install.Teskdb("diff exports/airport-changed.dex --format json");
  ASSERT_EQ(diffed.status, 0) << diffed.error;
  json diff = json::parse(diffed.output);
  std::vector<std::string> told = Lines(install.Teskdb("diff exports/airport-changed.dex").output);
  ASSERT_EQ(diff["records"].size() + 1, told.size());
  const json& first = diff["records"][0];
  EXPECT_EQ(first["outcome"], "changes");
  EXPECT_EQ(told[0].compare(0, 8 + first["key"].get<std::string>().size() + 2,
                            "changes " + first["key"].get<std::string>() + ": "),
            0);
  EXPECT_TRUE(first["changes"][0].contains("old"));
  EXPECT_EQ(diff["changed"], diff["records"].size());
  EXPECT_EQ(diff["new"], 0);
  json stat =
      json::parse(install.Teskdb("diff exports/airport-changed.dex --stat --format json").output);
  EXPECT_FALSE(stat.contains("records"));
  EXPECT_EQ(stat["changed"], diff["changed"]);
  EXPECT_EQ(install.Teskdb("diff exports/airport-changed.dex --stat").output, told.back() + "\n");

  // A refused export is one object too.
  testing_files::WriteText(install.File("short.dex"), "short");
  RunResult refused = install.Teskdb("diff short.dex --format json");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(json::parse(refused.output)["refused"], "Corrupt database import file.");
}

}  // namespace
