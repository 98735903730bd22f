// Where processors are to spare, the one pass writes the merged data file on a
// thread of its own while the first index builds read the merged table, and moves
// their reads to the written entry once it is done. The archive must be the same
// bytes as when the data file is written before the builds start, on every table:
// a read served from the wrong source, or a switch while a build still reads the
// merge, shows as a changed index or data entry.

#include <gtest/gtest.h>

#include <string>

#include "foundation/report.h"
#include "import/archive_pass.h"
#include "navdb/table_kind.h"
#include "platform/thread_budget.h"
#include "tests/run/sample_installation.h"
#include "tests/support/epd_reader.h"

namespace {

using testing_files::EpdContents;
using testing_files::ReadEpd;
using testing_files::SampleInstallation;
using namespace teskar;

struct Case {
  const char* table;       // as the generator names its archive
  const char* headerName;  // the data file's name in the table catalogue
  const char* exportFile;
};

const Case kCases[] = {
    {"airport", "AIRPORT.DBD", "exports/airport-changed.dex"},
    {"navaid", "NAVAID.DBD", "exports/navaid.dex"},
    {"waypoint", "WAYPOINT.DBD", "exports/waypoint.dex"},
    {"obstruct", "OBSTRUCT.DBD", "exports/obstruct.dex"},
};

// An entry's bytes with the modified time of a data or index file's header zeroed:
// two runs a second apart stamp them differently.
testing_files::Bytes WithoutClock(const std::string& name, testing_files::Bytes bytes) {
  const std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  if ((tail == ".DBD" || tail == ".DBI") && bytes.size() >= 16) {
    for (size_t k = 12; k < 16; ++k) bytes[k] = 0;
  }
  return bytes;
}

// The archive `threads` threads leave after the pass imports the case's export.
EpdContents ImportWith(const Case& c, unsigned threads) {
  SampleInstallation install(testing_files::PristineInstallation(), "");
  const TableKind* kind = TableKindByHeaderName(c.headerName);
  EXPECT_NE(kind, nullptr);
  if (kind == nullptr) return EpdContents();
  platform::SetThreadsForTests(threads);
  const std::string archive = install.Archive(c.table);
  const std::string exported = install.File(c.exportFile);
  ArchivePass pass(*kind, &SilentReporter());
  const std::optional<RunResult> refused = pass.Open(archive, exported.c_str());
  EXPECT_FALSE(refused.has_value());
  RunResult result = RunResult::Of(RunResult::kFailed);
  if (!refused.has_value()) result = pass.Import(exported.c_str());
  platform::SetThreadsForTests(0);
  EXPECT_EQ(result.outcome, RunResult::kCompleted);
  return ReadEpd(archive);
}

TEST(DataBesideBuilds, LeavesTheBytesOfTheDataFileWrittenFirst) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.table);
    const EpdContents first = ImportWith(c, 1);
    const EpdContents beside = ImportWith(c, 4);
    ASSERT_TRUE(first.ok && beside.ok);
    EXPECT_TRUE(beside.checksumsHold);
    EXPECT_EQ(beside.description, first.description);
    EXPECT_EQ(beside.names, first.names);
    for (const auto& [name, bytes] : first.entries) {
      ASSERT_EQ(beside.entries.count(name), 1u) << name;
      EXPECT_TRUE(WithoutClock(name, beside.entries.at(name)) == WithoutClock(name, bytes)) << name;
    }
  }
}

}  // namespace
