// make-dex on inputs that leave columns out, with the real programs: refused unless
// --update (the installed record's values) or --fill-zero (zero bytes) says what a
// left-out column holds, so a partial input never wipes a field by accident. An
// --update import changes only the columns given. Each refusal writes nothing; an
// empty key is refused too.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

namespace {

using teskdb_testing::Lines;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;

// `row` (a CSV row without quotes) with value `index` replaced by `value`.
std::string WithValue(const std::string& row, size_t index, const std::string& value) {
  size_t begin = 0;
  for (size_t i = 0; i < index; ++i) begin = row.find(',', begin) + 1;
  size_t end = row.find(',', begin);
  return row.substr(0, begin) + value + row.substr(end);
}

TEST(TeskdbPartialUpdate, UpdateChangesOnlyTheGivenColumn) {
  TeskdbInstallation install;
  RunResult before = install.Teskdb("dump airport");
  ASSERT_EQ(before.status, 0) << before.error;

  // The key and one column, with a key the export gives in another letter case
  // nowhere: the import looks keys up over their whole width.
  testing_files::WriteText(install.File("edit.csv"), "akey,aelv\r\nKSEA,512\nKSFO,-7\n");
  RunResult made = install.Teskdb("make-dex airport edit.csv -o exports/edit.dex --update");
  ASSERT_EQ(made.status, 0) << made.error;
  RunResult diff = install.Teskdb("diff exports/edit.dex");
  EXPECT_EQ(diff.output,
            "changes KSEA: aelv 433 -> 512\nchanges KSFO: aelv 13 -> -7\n"
            "0 new, 2 changed, 0 the same\n");

  RunResult run = install.Teskar("exports/edit.dex");
  ASSERT_EQ(run.status, 0) << run.output;
  // The dump after the import is the dump before, edited by hand.
  std::string edited;
  for (const std::string& line : Lines(before.output)) {
    std::string row = line;
    if (row.compare(0, 5, "KSEA,") == 0) row = WithValue(row, 12, "512");
    if (row.compare(0, 5, "KSFO,") == 0) row = WithValue(row, 12, "-7");
    edited += row + "\n";
  }
  RunResult after = install.Teskdb("dump airport");
  EXPECT_EQ(after.output, edited);
  EXPECT_EQ(install.Teskdb("verify airport").status, 0);
}

TEST(TeskdbPartialUpdate, EachRefusalNamesWhyAndWritesNothing) {
  struct Case {
    const char* name;
    const char* file;
    const char* input;
    const char* flags;
    const char* error;  // a part of standard error
  } cases[] = {
      {"a CSV that leaves columns out", "in.csv", "akey,aelv\nKSEA,1\n", "",
       "in.csv: line 1: the columns actr, asta, alat, alon, afaa, aica, aiat, anam, amun, acnm, "
       "arnm, asiz, asch, arwy are left out; give them, or --update to keep the installed "
       "records' values, or --fill-zero to make them zero bytes"},
      {"a JSON record that leaves columns out", "in.json",
       "[{\"akey\":\"KSEA\",\"actr\":\"US\",\"asta\":\"WA\",\"alat\":1,\"alon\":2,\"afaa\":\"\","
       "\"aica\":\"\",\"aiat\":\"\",\"anam\":\"\",\"amun\":\"\",\"acnm\":\"\",\"arnm\":\"\","
       "\"aelv\":1,\"asiz\":1,\"asch\":1}]",
       "", "in.json: record 1 (key KSEA): the columns arwy are left out"},
      {"a JSON Lines record that leaves columns out", "in.jsonl", "\n{\"akey\":\"KSEA\"}\n", "",
       "in.jsonl: line 2 (key KSEA): the columns actr,"},
      {"an update of a key the table does not hold", "in.csv", "akey,aelv\nKSEA,1\nZZZZ,2\n",
       "--update",
       "in.csv: line 3: the table holds no record with this key, so --update has no values for "
       "the columns left out (actr,"},
      {"a key equal only as text", "in.csv", "akey,aelv\n0x4b53454100580000,1\n", "--update",
       "in.csv: line 2: the table holds no record with this key"},
      {"an empty key", "in.csv", "akey,aelv\nKSEA,1\n,2\n", "--fill-zero",
       "in.csv: line 3: the key is empty"},
      {"an empty key in hex", "in.json", "[{\"akey\":\"0x00\"}]", "--fill-zero",
       "in.json: record 1 (key 0x00): the key is empty"},
      {"both ways at once", "in.csv", "akey,aelv\nKSEA,1\n", "--update --fill-zero",
       "--update excludes --fill-zero"},
  };
  TeskdbInstallation install;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_files::WriteText(install.File(c.file), c.input);
    RunResult r =
        install.Teskdb("make-dex airport " + std::string(c.file) + " -o out.dex " + c.flags);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_FALSE(testing_files::Exists(install.File("out.dex")));
    EXPECT_FALSE(testing_files::Exists(install.File("out.dex.tmp~")));
  }
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

TEST(TeskdbPartialUpdate, AnUpdateMayAddARecordThatGivesEveryColumn) {
  TeskdbInstallation install;
  RunResult row = install.Teskdb("dump airport --key KSEA");
  ASSERT_EQ(row.status, 0);
  std::vector<std::string> lines = Lines(row.output);
  ASSERT_EQ(lines.size(), 2u);
  // A new key with every column, beside a known key with one column.
  std::string added = "ZZNW" + lines[1].substr(4);
  testing_files::WriteText(install.File("in.csv"), lines[0] + "\n" + added + "\n");
  testing_files::WriteText(install.File("one.csv"), "akey,asch\nKSEA,0\n");
  ASSERT_EQ(install.Teskdb("make-dex airport in.csv -o a.dex --update").status, 0);
  ASSERT_EQ(install.Teskdb("make-dex airport one.csv -o b.dex --update").status, 0);
  EXPECT_EQ(install.Teskdb("diff a.dex").output, "new ZZNW\n1 new, 0 changed, 0 the same\n");
  EXPECT_EQ(install.Teskdb("diff b.dex").output,
            "changes KSEA: asch 1 -> 0\n0 new, 1 changed, 0 the same\n");
}

}  // namespace
