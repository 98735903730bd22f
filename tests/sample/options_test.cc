// The generator's options. --scale grows the airports (with synthetic ones) and sets
// the waypoint and obstruction counts. --tables writes only the tables named (the
// airport table always). A table is the same whichever others are written, the same
// options write the same records, and bad arguments write nothing.

#include <gtest/gtest.h>

#include <set>

#include "sample/table_layouts.h"
#include "tests/sample/sample_output.h"

using namespace teskar;

namespace {

using sample_output::Bytes;

// An entry the archive lacks comes back as empty bytes, because operator[] on the map inserts a
// default value.
Bytes TableFile(const std::string& folder, SampleTable table, const char* suffix) {
  const TableLayout& layout = LayoutOf(table);
  auto contents = testing_files::ReadEpd(sample_output::ArchivePath(folder, layout));
  return contents.entries[std::string("DATABASE\\") + layout.name + suffix];
}

// Takes the count field of the header; a file shorter than 56 bytes gives 0, the default in
// DataFile.
int32_t Count(const std::string& folder, SampleTable table) {
  return sample_output::ParseDataFile(TableFile(folder, table, ".DBD")).count;
}

TEST(SampleOptions, ScaleGrowsAirportsWaypointsAndObstructions) {
  // 6000 is above the 5197 real airports, so 803 synthetic ones must make up the rest.
  auto g = sample_output::Generate("--scale 6000 --tables waypoint,obstruct");
  ASSERT_EQ(g->run.status, 0) << g->run.error;
  EXPECT_EQ(Count(g->folder, SampleTable::kAirport), 6000);
  EXPECT_EQ(Count(g->folder, SampleTable::kWaypoint), 6000);
  EXPECT_EQ(Count(g->folder, SampleTable::kObstruct), 6000);
  for (SampleTable table :
       {SampleTable::kRunway, SampleTable::kComm, SampleTable::kIls, SampleTable::kNavaid}) {
    EXPECT_FALSE(testing_files::Exists(sample_output::ArchivePath(g->folder, LayoutOf(table))));
  }
}

TEST(SampleOptions, ScaleBelowTheRealAirportsKeepsThemAll) {
  // 100 is below 5197, so this shows that the scale can add airports but does not cut the real
  // ones.
  auto g = sample_output::Generate("--scale 100 --tables airport");
  ASSERT_EQ(g->run.status, 0) << g->run.error;
  EXPECT_EQ(Count(g->folder, SampleTable::kAirport), 5197);
}

TEST(SampleOptions, TablesDoNotDependOnWhichOthersAreWritten) {
  auto some = sample_output::Generate("--tables waypoint");
  ASSERT_EQ(some->run.status, 0) << some->run.error;
  const std::string& all = sample_output::DefaultSample().folder;
  for (SampleTable table : {SampleTable::kAirport, SampleTable::kWaypoint}) {
    Bytes a = TableFile(all, table, ".DBD");
    // Two missing entries would both read as empty and compare equal, so one side must be shown to
    // hold bytes.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, TableFile(some->folder, table, ".DBD")) << LayoutOf(table).name;
  }
}

TEST(SampleOptions, SameOptionsWriteTheSameRecords) {
  // A second run in its own folder; DefaultSample() would hand back the one already made and
  // compare it with itself.
  auto again = sample_output::Generate("");
  ASSERT_EQ(again->run.status, 0) << again->run.error;
  const std::string& first = sample_output::DefaultSample().folder;
  for (SampleTable table : sample_output::AllTables()) {
    const TableLayout& layout = LayoutOf(table);
    SCOPED_TRACE(layout.name);
    // The whole entry is compared, header included, so the modified field must repeat from run to
    // run as well.
    EXPECT_EQ(TableFile(first, table, ".DBD"), TableFile(again->folder, table, ".DBD"));
    EXPECT_EQ(TableFile(first, table, ".DBT"), TableFile(again->folder, table, ".DBT"));
  }
  for (const char* name :
       {"airport-new.dex", "airport-changed.dex", "navaid.dex", "obstruct.dex"}) {
    EXPECT_EQ(testing_files::ReadFile(first + "/exports/" + name),
              testing_files::ReadFile(again->folder + "/exports/" + name))
        << name;
  }
}

TEST(SampleOptions, BadArgumentsWriteNothing) {
  // Values out of range, trailing characters after a number, an unknown and an empty table name,
  // an unknown option, and a second folder after the one Generate passes.
  const char* cases[] = {
      "--scale 0",      "--scale 12x",           "--export-fraction 0", "--export-fraction 1.5",
      "--tables bogus", "--tables airport,,ils", "--frobnicate",        "extra-folder",
  };
  for (const char* arguments : cases) {
    SCOPED_TRACE(arguments);
    auto g = sample_output::Generate(arguments);
    EXPECT_EQ(g->run.status, 2) << g->run.error;
    EXPECT_NE(g->run.error.find("usage: make_sample"), std::string::npos);
    // Generate makes the temporary folder but not the inst folder below it, so inst exists only if
    // the program created it.
    EXPECT_FALSE(testing_files::Exists(g->folder));
  }
  // Generate puts a folder on every command line, so the call without one has to go through Run.
  testing_files::RunResult none = testing_files::Run(MAKE_SAMPLE_BINARY);
  EXPECT_EQ(none.status, 2);
}

TEST(SampleOptions, MissingAirportExtractIsAnError) {
  auto g = sample_output::Generate("--data /nonexistent/airports.tsv");
  // Kept apart from the usage status 2; an exit value of -1 also reads as 255 in the shell's
  // range.
  EXPECT_EQ(g->run.status, 255);
  EXPECT_NE(g->run.error.find("cannot open /nonexistent/airports.tsv"), std::string::npos);
  EXPECT_FALSE(testing_files::Exists(g->folder));
}

}  // namespace
