// dump's and show's choice of records and columns, with the real program: each
// filter against a full dump filtered by hand (JSON Lines, parsed), the key range
// with both ends included, conditions that must all hold, the columns in the order
// given, and the options that cannot be read.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/teskdb/teskdb_runs.h"

namespace {

using json = nlohmann::json;
using teskdb_testing::JsonLines;
using teskdb_testing::Lines;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;

// Runs the real program on a sample installation and judges it by what it prints. The first test
// takes a full JSON Lines dump, picks two keys and a prefix out of it, and replays each filter in
// C++ over the parsed records, so the expected results follow the sample data instead of being
// written down. The other two pin exact text: the columns on standard output, and the message and
// exit status of a refused option. Each test makes its own installation and shares it among its
// runs.
TEST(TeskdbRecordFilter, EachFilterKeepsWhatAHandFilterKeeps) {
  TeskdbInstallation install;
  for (const char* source : {"dump airport", "show exports/airport-new.dex"}) {
    SCOPED_TRACE(source);
    RunResult full = install.Teskdb(std::string(source) + " --format jsonl");
    ASSERT_EQ(full.status, 0) << full.error;
    const std::vector<json> all = JsonLines(full.output);
    // With at least 11 records the two sample keys come from different places: for 11, all[3]
    // gives low and all[5] gives high. Records come in key order, and the reversed range below is
    // empty only because low sorts before high.
    ASSERT_GT(all.size(), 10u);
    const std::string low = all[all.size() / 3]["akey"];
    const std::string high = all[all.size() / 2]["akey"];
    const std::string prefix = low.substr(0, 1);

    // The filters index a const json, where a missing member is undefined behaviour, so the full
    // dump must carry each column they name.
    struct Case {
      std::string options;
      std::function<bool(const json&)> keep;
      // 0 stands for no limit; another value stops the hand filter at that many kept records.
      size_t limit;
    } cases[] = {
        {"--key " + low, [&](const json& r) { return r["akey"] == low; }, 0},
        {"--key-prefix " + prefix,
         [&](const json& r) { return r["akey"].get<std::string>().compare(0, 1, prefix) == 0; }, 0},
        {"--from " + low + " --to " + high,
         [&](const json& r) { return r["akey"] >= low && r["akey"] <= high; }, 0},
        {"--from " + high, [&](const json& r) { return r["akey"] >= high; }, 0},
        {"--to " + low, [&](const json& r) { return r["akey"] <= low; }, 0},
        {"--from " + high + " --to " + low, [](const json&) { return false; }, 0},
        {"--where asiz=2", [](const json& r) { return r["asiz"] == 2; }, 0},
        {"--where asiz=2 --where 'asch= 1'",
         [](const json& r) { return r["asiz"] == 2 && r["asch"] == 1; }, 0},
        {"--where actr=US --key-prefix K --limit 3",
         [](const json& r) {
           // The limit counts records that pass both conditions, not records read, so three
           // matches are expected however many others come first.
           return r["actr"] == "US" && r["akey"].get<std::string>().compare(0, 1, "K") == 0;
         },
         3},
        {"--limit 5", [](const json&) { return true; }, 5},
        {"--where anam=", [](const json& r) { return r["anam"] == ""; }, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.options);
      std::vector<json> expected;
      for (const json& r : all) {
        // The table's key order is the order of the bytes, as std::string compares.
        if (c.keep(r) && (c.limit == 0 || expected.size() < c.limit)) expected.push_back(r);
      }
      RunResult r = install.Teskdb(std::string(source) + " --format jsonl " + c.options);
      EXPECT_EQ(r.status, 0) << r.error;
      // Comparing whole vectors also checks the order of the records, and that filtering drops no
      // column.
      EXPECT_EQ(JsonLines(r.output), expected);
    }
  }
}

TEST(TeskdbRecordFilter, ColumnsStandInTheOrderGiven) {
  TeskdbInstallation install;
  RunResult r = install.Teskdb("dump airport --key KSEA --columns aelv,akey,anam");
  EXPECT_EQ(r.output, "aelv,akey,anam\r\n433,KSEA,Seattle-Tacoma International Airport\r\n");
  RunResult shown = install.Teskdb("show exports/airport-new.dex --columns akey --limit 1");
  std::vector<std::string> lines = Lines(shown.output);
  // Guards the index below. The 7 lines are five before the column headings, the headings, and the
  // one record that --limit 1 leaves.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[5], "record\takey");
  EXPECT_EQ(lines.size(), 7u);
}

TEST(TeskdbRecordFilter, OptionsThatCannotBeReadAreUsageErrors) {
  struct Case {
    const char* options;
    const char* error;
  } cases[] = {
      {"--columns akey,nope", "teskdb: --columns: the table has no column nope\n"},
      {"--columns akey,akey", "teskdb: --columns: the column akey is named twice\n"},
      {"--where nope=1", "teskdb: --where: the table has no column nope\n"},
      {"--where aelv", "teskdb: --where aelv: give TAG=VALUE\n"},
      {"--where aelv=high", "teskdb: --where aelv=high: \"high\" is not a whole number\n"},
      {"--from KSEAKSEAK",
       "teskdb: --from KSEAKSEAK: a text of 9 bytes does not fit the 8-byte field\n"},
      {"--limit -1", "teskdb: --limit: give a number of 0 or more\n"},
  };
  TeskdbInstallation install;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    RunResult r = install.Teskdb(std::string("dump airport ") + c.options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "");
    // The whole of standard error is compared, so a second message or a usage text after the first
    // would fail.
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
