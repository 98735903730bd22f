// The real TESKAR binary in temporary installations: the usage text byte for byte,
// the locator's error before anything else, the Wine-prefix route to a registered
// installation, and what reaches the import run of the argument.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/console/console_programs.h"
#include "tests/locator/locator_env.h"
#include "tests/support/test_files.h"

namespace {

using console_programs::CopyProgram;
using console_programs::ExpectedUsage;
using console_programs::MakeInstallation;
using console_programs::NotLocated;
using console_programs::WithoutBuildDate;
using testing_files::MakeFolders;
using testing_files::ShellQuote;

using testing_files::RunResult;
using testing_files::TempFolder;

// Each test runs the program with a home folder and a Wine prefix of its own, so the
// machine's registry never takes part.
class ConsoleProgram : public ::testing::Test {
 protected:
  ConsoleProgram() : home_(false), start_(false) {}

  std::string prefix() const { return home_.path() + "/prefix"; }

  RunResult RunProgram(const std::string& program, const std::string& arguments,
                       const std::string& folder) {
    return testing_files::Run("HOME=" + ShellQuote(home_.path()) +
                                  " WINEPREFIX=" + ShellQuote(prefix()) + " " +
                                  ShellQuote(program) + " " + arguments,
                              folder);
  }
  RunResult RunFromStart(const std::string& arguments) {
    return RunProgram(TESKAR_BINARY, arguments, start_.path());
  }

  // A prefix whose drive C: links to a folder holding Games/Zelvane/system/airport.epd,
  // its registry naming `value` (as written in the file) for the simulator.
  void RegisterInstallation(const std::string& value_line) {
    std::string drive = home_.path() + "/drive_c";
    MakeInstallation(drive + "/Games/Zelvane");
    MakeFolders(prefix() + "/dosdevices");
    ASSERT_EQ(symlink(drive.c_str(), (prefix() + "/dosdevices/c:").c_str()), 0);
    ASSERT_TRUE(locator_env::WriteSystemReg(prefix(), locator_env::AppPathSection(value_line)));
  }

  TempFolder home_;
  TempFolder start_;
};

TEST_F(ConsoleProgram, UsageTextWhenStartedInsideAnInstallation) {
  TempFolder installation(false);
  MakeInstallation(installation.path());
  std::string program = CopyProgram(TESKAR_BINARY, installation.path(), "TESKAR");
  RunResult r = RunProgram("./TESKAR", "", installation.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(WithoutBuildDate(r.output), ExpectedUsage());
  EXPECT_EQ(r.error, "");
}

// Installed in a folder of programs such as /usr/bin and started inside an
// installation: the start folder is the installation, so a relative export path is
// found there. Taking the program's folder imported into nothing.
TEST_F(ConsoleProgram, ProgramFromAnotherFolderImportsIntoTheStartFolder) {
  TempFolder programs(false);
  std::string program = CopyProgram(TESKAR_BINARY, programs.path(), "TESKAR");
  MakeInstallation(start_.path());
  testing_files::WriteText(start_.path() + "/here.dex", "short");
  RunResult r = RunProgram(program, "here.dex", start_.path());
#ifdef TESKAR_IMPORT_RUN_BUILT
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.output.find("ERROR: Corrupt database import file.\n\n"), std::string::npos)
      << r.output;
#endif
  EXPECT_EQ(r.error, "");
}

TEST_F(ConsoleProgram, NoInstallationEndsWithTheLocatorErrorWhateverTheArguments) {
  struct Case {
    const char* name;
    const char* arguments;
    bool empty_probe_file;
  } cases[] = {
      {"no argument", "", false},
      {"an argument", "x.dex", false},
      {"blanks only", "'   '", false},
      {"two arguments", "a.dex b.dex", false},
      {"empty probe file counts as absent", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder start(false);
    if (c.empty_probe_file) {
      MakeFolders(start.path() + "/system");
      testing_files::WriteText(start.path() + "/system/airport.epd", "");
    }
    RunResult r = RunProgram(TESKAR_BINARY, c.arguments, start.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.output, NotLocated());
    EXPECT_EQ(r.error, "");
  }
}

TEST_F(ConsoleProgram, WinePrefixRouteFindsTheRegisteredInstallation) {
  RegisterInstallation("@=\"C:\\\\games\\\\ZELVANE\\\\Zelvane.exe\"");
  RunResult r = RunFromStart("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(WithoutBuildDate(r.output), ExpectedUsage());
  EXPECT_EQ(r.error, "");
}

TEST_F(ConsoleProgram, OverLongRegisteredValueCountsAsMissing) {
  RegisterInstallation("@=\"C:\\\\Games\\\\Zelvane\\\\" + std::string(250, 'x') +
                       "\\\\..\\\\zelvane.exe\"");
  RunResult r = RunFromStart("");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.output, NotLocated());
}

// Without the import run in the build the program ends after trimming, silently; with
// it, a missing export shows exactly which path the run was given.
TEST_F(ConsoleProgram, RunReceivesTheTrimmedArgumentOfAtMost511Characters) {
  TempFolder installation(false);
  MakeInstallation(installation.path());
  CopyProgram(TESKAR_BINARY, installation.path(), "TESKAR");
  // The start folder is an installation too, but the program's own folder wins; an
  // export only there must not be found through a relative path.
  MakeInstallation(start_.path());
  testing_files::WriteText(start_.path() + "/here.dex", "not in the program's installation");
  const std::string long_name(600, 'n');
  struct Case {
    const char* name;
    std::string arguments;
    std::string run_path;  // empty: nothing printed, status 0
  } cases[] = {
      {"blanks only", "'    '", ""},
      {"empty argument", "''", ""},
      {"blanks around the name", "'   my file.dex  '", "my file.dex"},
      {"tab is not a blank", ShellQuote("\tx.dex"), "\tx.dex"},
      {"second argument ignored", "a.dex b.dex", "a.dex"},
      {"600 characters cut to 511", ShellQuote(long_name), long_name.substr(0, 511)},
      {"cut comes before trimming", ShellQuote(std::string(511, ' ') + "x.dex"), ""},
      {"trailing blanks beyond the cut", ShellQuote(std::string(505, 'm') + std::string(50, ' ')),
       std::string(505, 'm')},
      {"relative path taken against the installation", "here.dex", "here.dex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunProgram(installation.path() + "/TESKAR", c.arguments, start_.path());
    EXPECT_EQ(r.error, "");
#ifdef TESKAR_IMPORT_RUN_BUILT
    if (!c.run_path.empty()) {
      EXPECT_EQ(r.status, 255);
      EXPECT_EQ(r.output, "ERROR: File not found: " + c.run_path + ".\n\n");
      continue;
    }
#endif
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
  }
}

}  // namespace
