// Positions in teskdb: diff's distances and counts of far moves and impossible
// positions, make-dex's refusal of impossible positions typed in decimal (and its
// taking of hex), verify --positions, and the map command's page: a policy that
// allows only its own script and style sheet, data that cannot end its block, and
// the output rules of make-dex. The rules themselves (distance, impossibility, the
// density grid's encoding, the page's hashes) are tested in-process.

#include "teskdb/positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "teskdb/base64.h"
#include "teskdb/density_grid.h"
#include "teskdb/map_page.h"
#include "teskdb/sha256.h"
#include "tests/support/test_files.h"
#include "tests/teskdb/teskdb_runs.h"

using namespace teskar;

namespace {

using teskdb_testing::Fields;
using teskdb_testing::Lines;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;
using json = nlohmann::json;

constexpr char kAirportHeader[] =
    "akey,actr,asta,alat,alon,afaa,aica,aiat,anam,amun,acnm,arnm,aelv,asiz,asch,arwy\n";

// KSEA as dump writes it, with `alat` and `alon` replaced.
std::string Ksea(const std::string& alat, const std::string& alon) {
  return std::string(kAirportHeader) + "KSEA,US,WA," + alat + "," + alon +
         ",SEA,KSEA,SEA,Seattle-Tacoma International Airport,Seattle,United States,Washington,"
         "433,2,1,4\n";
}

// Makes `dex` in the installation from CSV `text`; the make-dex run's result.
RunResult MakeDex(const TeskdbInstallation& install, const std::string& table,
                  const std::string& text, const std::string& dex,
                  const std::string& options = "") {
  testing_files::WriteText(install.File("in.csv"), text);
  return install.Teskdb("make-dex " + table + " in.csv -o " + dex + options);
}

std::string Digits(const uint8_t* bytes, size_t size) {
  std::string text;
  char hex[3];
  for (size_t i = 0; i < size; ++i) {
    snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

TEST(TeskdbPositions, TheRulesGiveKnownDistancesAndVerdicts) {
  const double degree = kArcSecondsPerDegree;
  // A quarter meridian, and a sixth of the equator.
  EXPECT_NEAR(DistanceKm({0, 0}, {90 * degree, 0}), 6371 * M_PI / 2, 1e-6);
  EXPECT_NEAR(DistanceKm({0, 0}, {0, 60 * degree}), 6371 * M_PI / 3, 1e-6);
  // Across the antimeridian the short way, and a metre stays a metre.
  EXPECT_NEAR(DistanceKm({0, 179 * degree}, {0, -179 * degree}), 6371 * M_PI / 90, 1e-6);
  EXPECT_NEAR(DistanceKm({0, 0}, {0, 1.0 / 6371 / M_PI * 180 * degree / 1000}), 0.001, 1e-9);

  struct Case {
    double latitude, longitude;
    bool impossible;
  } cases[] = {
      {324000, 0, false},   {-324000, 1e9, false}, {324000.001, 0, true},
      {-400000, 0, true},   {NAN, 0, true},        {0, INFINITY, true},
      {0, -INFINITY, true}, {INFINITY, 0, true},   {0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImpossiblePosition({c.latitude, c.longitude}), c.impossible)
        << c.latitude << ", " << c.longitude;
  }
  EXPECT_DOUBLE_EQ(DisplayLongitude(-440320.0824), -440320.0824 / degree);
  EXPECT_DOUBLE_EQ(DisplayLongitude(180 * degree), -180);
  EXPECT_DOUBLE_EQ(DisplayLongitude(-190 * degree), 170);
  EXPECT_NEAR(DisplayLongitude(720 * degree + 1), 1 / degree, 1e-9);
}

TEST(TeskdbPositions, TheDensityGridSendsOnlyTheCellsThatHoldRecords) {
  DensityGrid grid;
  // Two records in the first cell (at 90 N, 180 W), one in the last, one impossible.
  grid.Add({90 * 3600, -180 * 3600});
  grid.Add({89.9 * 3600, -179.9 * 3600});
  grid.Add({-90 * 3600, 179.99 * 3600});
  grid.Add({95 * 3600, 0});
  EXPECT_EQ(grid.binned(), 3);
  EXPECT_EQ(grid.impossible(), 1);
  EXPECT_EQ(grid.Densest(), 2u);
  // Gap 0, count 2; then the gap to the last cell, as LEB128, and count 1.
  const uint64_t gap = uint64_t{DensityGrid::kColumns} * DensityGrid::kRows - 2;
  std::vector<uint8_t> bytes = {0, 2};
  for (uint64_t v = gap;; v >>= 7) {
    bytes.push_back(static_cast<uint8_t>(v >= 0x80 ? (v & 0x7f) | 0x80 : v));
    if (v < 0x80) break;
  }
  bytes.push_back(1);
  std::string expected;
  AppendBase64(bytes.data(), bytes.size(), &expected);
  EXPECT_EQ(grid.Encoded(), expected);
}

TEST(TeskdbPositions, ThePageAllowsItsOwnScriptAndStyleByHashAndNothingElse) {
  // Known digests and encodings first.
  const auto empty = Sha256("");
  EXPECT_EQ(Digits(empty.data(), empty.size()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const auto two = Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
  EXPECT_EQ(Digits(two.data(), two.size()),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  std::string encoded;
  AppendBase64(reinterpret_cast<const uint8_t*>("fooba"), 5, &encoded);
  EXPECT_EQ(encoded, "Zm9vYmE=");

  const std::string page = MapPageHtml("{\"name\":\"</script><script>alert(1)</script>\"}");
  const size_t policy = page.find("Content-Security-Policy\" content=\"");
  ASSERT_NE(policy, std::string::npos);
  const std::string rules = page.substr(policy, page.find('"', policy + 35) - policy);
  EXPECT_NE(rules.find("default-src 'none'"), std::string::npos) << rules;
  EXPECT_NE(rules.find("img-src data: blob:;"), std::string::npos) << rules;
  // The data cannot end its block: the page holds its two blocks' ends only.
  size_t ends = 0;
  for (size_t at = page.find("</script>"); at != std::string::npos;
       at = page.find("</script>", at + 1))
    ++ends;
  EXPECT_EQ(ends, 2u);
  // The hashes are those of the inline script and style sheet as they stand.
  auto between = [&](const std::string& open, const std::string& close) {
    const size_t start = page.rfind(open) + open.size();
    return page.substr(start, page.find(close, start) - start);
  };
  EXPECT_NE(rules.find("script-src " + HashSource(between("<script>", "</script>")) + ";"),
            std::string::npos);
  EXPECT_NE(rules.find("style-src " + HashSource(between("<style>", "</style>")) + ";"),
            std::string::npos);
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
  EXPECT_EQ(page.find(" src="), std::string::npos);
}

TEST(TeskdbPositions, DiffTellsHowFarChangedRecordsMove) {
  TeskdbInstallation install;
  // Seattle with its longitude's sign lost lands in China.
  ASSERT_EQ(
      MakeDex(install, "airport", Ksea("170816.98320000002", "440320.08239999996"), "flipped.dex")
          .status,
      0);
  RunResult r = install.Teskdb("diff flipped.dex");
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.output,
            "changes KSEA: alon -440320.08239999996 -> 440320.08239999996 (moved 7751.9 km)\n"
            "0 new, 1 changed, 0 the same, 1 moved farther than 100 km\n");
  r = install.Teskdb("diff flipped.dex --max-move 7752");
  EXPECT_EQ(Lines(r.output).back(), "0 new, 1 changed, 0 the same");
  r = install.Teskdb("diff flipped.dex --max-move 7751.5");
  EXPECT_EQ(Lines(r.output).back(), "0 new, 1 changed, 0 the same, 1 moved farther than 7751.5 km");

  // A change that leaves the position as it was tells no distance.
  std::string renamed = Ksea("170816.98320000002", "-440320.08239999996");
  renamed.replace(renamed.find("Seattle-Tacoma"), 7, "Tacoma!");
  ASSERT_EQ(MakeDex(install, "airport", renamed, "renamed.dex").status, 0);
  r = install.Teskdb("diff renamed.dex");
  EXPECT_EQ(r.output,
            "changes KSEA: anam \"Seattle-Tacoma International Airport\" -> \"Tacoma!-Tacoma "
            "International Airport\"\n0 new, 1 changed, 0 the same\n");

  // An impossible latitude, given in hex: counted, and no distance to it.
  ASSERT_EQ(
      MakeDex(install, "airport", Ksea("0x000000000000f87f", "-440320.08239999996"), "nan.dex")
          .status,
      0);
  r = install.Teskdb("diff nan.dex");
  EXPECT_EQ(r.output,
            "changes KSEA: alat 170816.98320000002 -> 0x000000000000f87f\n"
            "0 new, 1 changed, 0 the same, 1 with an impossible position\n");
}

TEST(TeskdbPositions, DiffJsonGivesTheDistancesAndCountsOfTheLines) {
  TeskdbInstallation install;
  ASSERT_EQ(
      MakeDex(install, "airport", Ksea("170816.98320000002", "440320.08239999996"), "flipped.dex")
          .status,
      0);
  RunResult r = install.Teskdb("diff flipped.dex --format json");
  ASSERT_EQ(r.status, 0) << r.error;
  json diff = json::parse(r.output);
  ASSERT_EQ(diff["records"].size(), 1u);
  EXPECT_EQ(diff["records"][0]["outcome"], "changes");
  EXPECT_EQ(diff["records"][0]["movedKm"], 7751.9);
  EXPECT_EQ(diff["maxMoveKm"], 100);
  EXPECT_EQ(diff["movedFar"], 1);
  EXPECT_EQ(diff["impossible"], 0);

  // --max-move holds for --stat and JSON alike.
  json stat =
      json::parse(install.Teskdb("diff flipped.dex --stat --format json --max-move 7752").output);
  EXPECT_FALSE(stat.contains("records"));
  EXPECT_EQ(stat["maxMoveKm"], 7752);
  EXPECT_EQ(stat["movedFar"], 0);
  EXPECT_EQ(install.Teskdb("diff flipped.dex --stat --max-move 7751.5").output,
            "0 new, 1 changed, 0 the same, 1 moved farther than 7751.5 km\n");

  // An impossible position: counted, and no distance to it.
  ASSERT_EQ(
      MakeDex(install, "airport", Ksea("0x000000000000f87f", "-440320.08239999996"), "nan.dex")
          .status,
      0);
  diff = json::parse(install.Teskdb("diff nan.dex --format json").output);
  EXPECT_TRUE(diff["records"][0]["movedKm"].is_null());
  EXPECT_EQ(diff["impossible"], 1);
  EXPECT_EQ(diff["movedFar"], 0);

  // A table without a position counts none, and no record tells a distance.
  diff = json::parse(install.Teskdb("diff exports/runway.dex --format json").output);
  EXPECT_EQ(diff["movedFar"], 0);
  EXPECT_EQ(diff["impossible"], 0);
  for (const json& record : diff["records"]) EXPECT_FALSE(record.contains("movedKm"));
}

TEST(TeskdbPositions, MakeDexRefusesImpossiblePositionsTypedInDecimal) {
  TeskdbInstallation install;
  struct Case {
    const char* alat;
    const char* alon;
    const char* options;
    int status;
    const char* error;  // the start of standard error
  } cases[] = {
      {"324000", "-648000", "", 0, ""},
      {"-324000", "1296000", "", 0, ""},
      {"324000.5", "0", "", 2,
       "teskdb: in.csv: line 2, column 4 (alat): 324000.5 is not a possible latitude: it lies "
       "beyond 90 degrees (324000 arc-seconds); --allow-bad-positions takes it\n"},
      {" -400000 ", "0", "", 2, "teskdb: in.csv: line 2, column 4 (alat):  -400000  is not"},
      {"400000", "0", " --allow-bad-positions", 0, ""},
      {"0x00000000006a1841", "0", "", 0, ""},                   // 400000 in hex: taken as it stands
      {"0X000000000000F07F", "0x000000000000f87f", "", 0, ""},  // infinity, NaN
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alat) + " " + c.alon);
    RunResult r = MakeDex(install, "airport", Ksea(c.alat, c.alon), "out.dex", c.options);
    EXPECT_EQ(r.status, c.status) << r.error;
    EXPECT_EQ(r.error.compare(0, strlen(c.error), c.error), 0) << r.error;
  }
  // JSON numbers are decimal too.
  testing_files::WriteText(install.File("in.json"), "[{\"akey\":\"ZZZ1\",\"alat\":-324000.1}]\n");
  RunResult r = install.Teskdb("make-dex airport in.json -o out.dex --fill-zero");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.error.find("record 1 (key ZZZ1): alat: -324000.1 is not a possible latitude"),
            std::string::npos)
      << r.error;
}

TEST(TeskdbPositions, MakeDexChecksPositionsWithUpdateFillZeroAndPipes) {
  TeskdbInstallation install;
  testing_files::WriteText(install.File("edit.csv"), "akey,alat\nKSEA,400000\n");
  const std::string refused =
      "teskdb: standard input: line 2, column 2 (alat): 400000 is not a possible latitude";
  for (const char* options : {"--update", "--fill-zero"}) {
    SCOPED_TRACE(options);
    // Standard input to standard output: refused, and nothing written there.
    RunResult r = install.Teskdb(std::string("make-dex airport - -o - ") + options + " < edit.csv");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.error.compare(0, refused.size(), refused), 0) << r.error;
    r = install.Teskdb(std::string("make-dex airport - -o - --allow-bad-positions ") + options +
                       " < edit.csv > out.dex");
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(Lines(install.Teskdb("diff out.dex --stat").output).back(),
              "0 new, 1 changed, 0 the same, 1 with an impossible position");
  }
  // With --update, the installed position of a record that leaves it out is taken as
  // it stands, and the one given in decimal is checked.
  testing_files::WriteText(install.File("moved.csv"), "akey,alon\nKSEA,440320.08239999996\n");
  RunResult r = install.Teskdb("make-dex airport moved.csv -o moved.dex --update");
  ASSERT_EQ(r.status, 0) << r.error;
  json diff = json::parse(install.Teskdb("diff moved.dex --format json").output);
  EXPECT_EQ(diff["records"][0]["movedKm"], 7751.9);
  EXPECT_EQ(diff["records"][0]["changes"].size(), 1u);
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

TEST(TeskdbPositions, VerifyPositionsFaultsImpossiblePositionsAndListsZero) {
  TeskdbInstallation install;
  std::string text = std::string(kAirportHeader) +
                     "ZZZ1,,,0x0000000040774b41,0,,,,Too far north,,,,0,0,0,0\n"
                     "ZZZ2,,,0,0,,,,Null Island,,,,0,0,0,0\n";
  ASSERT_EQ(MakeDex(install, "airport", text, "bad.dex").status, 0);
  ASSERT_EQ(install.Teskar("bad.dex").status, 0);

  RunResult plain = install.Teskdb("verify airport");
  EXPECT_EQ(plain.status, 0) << plain.output;
  RunResult r = install.Teskdb("verify airport --positions");
  EXPECT_EQ(r.status, 1) << r.output << r.error;
  std::vector<std::string> lines = Lines(r.output);
  ASSERT_EQ(lines.size(), 4u) << r.output;
  EXPECT_EQ(lines[1].substr(0, 35), "Airport\tDATABASE\\AIRPORT.DBD\trecord");
  EXPECT_NE(lines[1].find("\tZZZ1: an impossible position (alat 3600000, alon 0)"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("\tZZZ2: lies at 0,0 (listed, not a fault)"), std::string::npos)
      << lines[2];
  EXPECT_EQ(lines[3], "Airport\tsystem\\airport.epd\t-\t1 fault");

  // The same in JSON: the impossible position among the faults, 0,0 only listed.
  r = install.Teskdb("verify airport --positions --format json");
  EXPECT_EQ(r.status, 1);
  json verify = json::parse(r.output);
  const json& airport = verify["tables"][0];
  EXPECT_EQ(airport["faults"], 1);
  ASSERT_EQ(airport["findings"].size(), 1u);
  EXPECT_EQ(airport["findings"][0]["file"], "DATABASE\\AIRPORT.DBD");
  EXPECT_EQ(airport["findings"][0]["finding"], Fields(lines[1])[3]);
  ASSERT_EQ(airport["listed"].size(), 1u);
  EXPECT_EQ(airport["listed"][0]["finding"], Fields(lines[2])[3]);
  EXPECT_EQ(verify["faults"], 1);
  json unasked = json::parse(install.Teskdb("verify airport --format json").output);
  EXPECT_EQ(unasked["tables"][0]["faults"], 0);
  EXPECT_TRUE(unasked["tables"][0]["listed"].empty());
}

TEST(TeskdbPositions, MapWritesOnePageOrNothing) {
  TeskdbInstallation install;
  const std::string page = install.File("map.html");
  ASSERT_EQ(
      MakeDex(install, "airport", Ksea("170816.98320000002", "440320.08239999996"), "flipped.dex")
          .status,
      0);
  RunResult r = install.Teskdb("map --dex flipped.dex --dex exports/waypoint.dex -o map.html");
  EXPECT_EQ(r.status, 0) << r.error;
  const testing_files::Bytes bytes = testing_files::ReadFile(page);
  const std::string html(bytes.begin(), bytes.end());
  EXPECT_NE(html.find("\"file\":\"flipped.dex\",\"table\":\"Airport\""), std::string::npos);
  EXPECT_NE(html.find("\"summary\":\"0 new, 1 changed, 0 the same, 1 moved farther than 100 km\""),
            std::string::npos);
  EXPECT_NE(html.find("{\"name\":\"Waypoint\",\"records\":"), std::string::npos);
  EXPECT_EQ(html.find("{\"name\":\"Runway\""), std::string::npos);

  // Only the named tables are binned; a --dex takes one file, so a table may follow.
  r = install.Teskdb("map --dex flipped.dex navaid -o navaid.html");
  EXPECT_EQ(r.status, 0) << r.error;
  const testing_files::Bytes navaid = testing_files::ReadFile(install.File("navaid.html"));
  const std::string navaidHtml(navaid.begin(), navaid.end());
  EXPECT_NE(navaidHtml.find("\"tables\":[{\"name\":\"Navaid\""), std::string::npos);
  EXPECT_EQ(navaidHtml.find("{\"name\":\"Airport\""), std::string::npos);

  // -o -: the whole page on standard output, and no file beside it.
  r = install.Teskdb("map airport --dex flipped.dex -o -");
  EXPECT_EQ(r.status, 0) << r.error;
  EXPECT_EQ(r.output.compare(0, 15, "<!DOCTYPE html>"), 0);
  EXPECT_NE(r.output.find("\"summary\":\"0 new, 1 changed, 0 the same, 1 moved farther"),
            std::string::npos);
  EXPECT_EQ(r.output.compare(r.output.size() - 8, 8, "</html>\n"), 0);
  EXPECT_NE(r.error.find("teskdb: standard output: "), std::string::npos) << r.error;

  // Failures leave the page there as it was, and nothing beside it.
  testing_files::Bytes cut = testing_files::ReadFile(install.File("flipped.dex"));
  cut.resize(20);
  testing_files::WriteFile(install.File("cut.dex"), cut);
  struct Case {
    const char* arguments;
    int status;
    const char* error;
  } cases[] = {
      {"map --dex cut.dex -o map.html", 1,
       "teskdb: cut.dex: TESKAR would not import it: Corrupt database import file. (map.html is "
       "not written)\n"},
      {"map runway -o map.html", 2, "teskdb: table runway has no position to map\n"},
      {"map --dex none.dex -o map.html", 2, "teskdb: File not found: none.dex.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    r = install.Teskdb(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(testing_files::ReadFile(page) == bytes);
    EXPECT_FALSE(testing_files::Exists(page + ".tmp~"));
  }
  EXPECT_TRUE(install.LeftInTemporaryFolder().empty());
}

}  // namespace
