// The Windows build under Wine against the native program on the same imports. Both
// give the same output (the Windows runtime writes "\r\n") and the same archive
// contents. The clock is aside: the modified times in table headers and the
// archive's time stamps.

#include <gtest/gtest.h>

#include <string>

#include "tests/run/installed_table.h"
#include "tests/run/sample_installation.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

namespace {

using testing_files::EpdContents;
using testing_files::ReadEpd;
using testing_files::RunResult;
using testing_files::SampleInstallation;
using testing_files::WithoutClock;

// Holds the path of the Windows program, which each test copies into an installation of its own.
class WineRun : public ::testing::Test {
 protected:
  // A skip or a fatal failure here keeps the test body from running. Missing Wine or a missing
  // build only skips, while a prefix that cannot be prepared fails the test.
  void SetUp() override {
    if (!testing_wine::WineInstalled()) GTEST_SKIP() << "Wine is not installed";
    program_ = testing_wine::WindowsProgram("TESKAR.exe");
    if (program_.empty()) GTEST_SKIP() << "TESKAR.exe was not built";
    std::string why;
    ASSERT_TRUE(testing_wine::PrepareBasePrefix(&why)) << why;
  }

  // The environment settings go in front of the command. It runs inside the installation, so the
  // program name and the export path both resolve there.
  RunResult RunUnderWine(const SampleInstallation& install, const std::string& arguments) {
    return testing_files::Run(
        testing_wine::WineEnvironment(testing_wine::kBasePrefix) + "wine TESKAR.exe " + arguments,
        install.path());
  }

  std::string program_;
};

TEST_F(WineRun, EveryTableLeavesTheSameFilesAndOutputAsTheNativeProgram) {
  // Each row holds an export and the table whose archive is compared afterwards. The last export
  // is not in the set the generator writes, so that row compares how both programs treat an absent
  // file.
  const char* tables[][2] = {{"airport-new.dex", "airport"},
                             {"airport-changed.dex", "airport"},
                             {"runway.dex", "runway"},
                             {"navaid.dex", "navaid"},
                             {"ils.dex", "ils"},
                             {"waypoint.dex", "waypoint"},
                             {"comm.dex", "comm"},
                             {"obstruct.dex", "obstruct"},
                             {"missing.dex", "runway"}};
  for (const auto& t : tables) {
    // Fresh copies for each row keep one import from changing the starting point of the next.
    SampleInstallation native;
    SampleInstallation windows(program_, "TESKAR.exe");
    std::string argument = std::string("exports/") + t[0];
    RunResult n = native.RunProgram(argument);
    RunResult w = RunUnderWine(windows, argument);
    EXPECT_EQ(w.status, n.status) << t[0];
    EXPECT_EQ(WithoutClock(testing_wine::WithoutCarriageReturns(w.output)), WithoutClock(n.output))
        << t[0];

    EpdContents a = ReadEpd(native.Archive(t[1]));
    EpdContents b = ReadEpd(windows.Archive(t[1]));
    ASSERT_TRUE(a.ok && b.ok) << t[0];
    EXPECT_TRUE(b.checksumsHold) << t[0];
    EXPECT_EQ(b.description, a.description) << t[0];
    // Fatal, because the loop below looks up these names in both maps, and operator[] would add an
    // empty entry for a name that one side lacks.
    ASSERT_EQ(b.names, a.names) << t[0];
    for (const std::string& name : a.names) {
      // A plain equality test keeps a mismatch from printing both files' bytes.
      EXPECT_TRUE(testing_files::WithoutModifiedTime(a.entries[name]) ==
                  testing_files::WithoutModifiedTime(b.entries[name]))
          << t[0] << ": " << name << " differs";
    }
    EXPECT_TRUE(windows.LeftInDatabase().empty()) << t[0];
  }
}

TEST_F(WineRun, RefusedExportEndsTheSameWay) {
  SampleInstallation native;
  SampleInstallation windows(program_, "TESKAR.exe");
  for (const SampleInstallation* install : {&native, &windows}) {
    // Both installations get the same 47 bytes: the name at the front, 5 at byte 32 and zeros
    // elsewhere. The 7 bytes after the first 40 are not a multiple of 5.
    testing_files::Bytes bad(40 + 7, 0);
    std::string name = "RUNWAY.DBD";
    std::copy(name.begin(), name.end(), bad.begin());
    testing_files::PutU32(bad, 32, 5);
    testing_files::WriteFile(install->File("exports/bad.dex"), bad);
  }
  RunResult n = native.RunProgram("exports/bad.dex");
  RunResult w = RunUnderWine(windows, "exports/bad.dex");
  // Each status is held to a fixed value, so two programs that agree on another status still fail.
  EXPECT_EQ(n.status, 255);
  EXPECT_EQ(w.status, 255);
  EXPECT_EQ(WithoutClock(testing_wine::WithoutCarriageReturns(w.output)), WithoutClock(n.output));
  EXPECT_TRUE(windows.LeftInDatabase().empty());
}

}  // namespace
