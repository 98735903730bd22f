// The Windows build of TESKAR under Wine, held against the native program. Both give
// the same usage text and locator error byte for byte. (The Windows runtime writes
// standard output in text mode, so each "\n" arrives as "\r\n" and is compared as
// "\n".) Both builds find an installation that Wine's own registry names.
//
// A fresh Wine prefix takes Wine most of a minute to set up. So one base prefix is
// made once (under a lock, for parallel runs) and never changed by the tests. A test
// that needs registry entries works on a light copy of its registry files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "import/install_locator.h"
#include "platform/process.h"
#include "tests/console/console_programs.h"
#include "tests/locator/locator_env.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

using namespace teskar;

namespace {

using console_programs::CopyProgram;
using console_programs::ExpectedUsage;
using console_programs::MakeInstallation;
using console_programs::NotLocated;
using console_programs::WithoutBuildDate;
using testing_files::Exists;
using testing_files::MakeFolders;
using testing_files::RunResult;
using testing_files::ShellQuote;
using testing_files::TempFolder;

using testing_wine::kAppPathKey;
using testing_wine::kBasePrefix;
using testing_wine::PrepareBasePrefix;
using testing_wine::WineEnvironment;
using testing_wine::WithoutCarriageReturns;

std::string WindowsProgram() { return TESKAR_WIN_BUILD_DIR "/TESKAR.exe"; }

// True when every line end is "\r\n", as the Windows runtime's text mode writes it.
bool OnlyTextModeLineEnds(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

// A prefix of its own for one test: the base prefix's registry files, its drive C: and
// the root as Z:, set up in a moment; Wine writes its entries into these copies only.
class PrefixVariant {
 public:
  PrefixVariant() : folder_(false), path_(folder_.path() + "/prefix") {
    MakeFolders(path_ + "/dosdevices");
    testing_files::Run("cp -p " + std::string(kBasePrefix) + "/*.reg " + kBasePrefix +
                       "/.update-timestamp " + ShellQuote(path_));
    MapDrive('c', std::string(kBasePrefix) + "/drive_c");
    MapDrive('z', "/");
  }
  ~PrefixVariant() { testing_files::Run(WineEnvironment(path_) + "wineserver -k"); }
  PrefixVariant(const PrefixVariant&) = delete;
  PrefixVariant& operator=(const PrefixVariant&) = delete;

  const std::string& path() const { return path_; }

  void MapDrive(char letter, const std::string& target) {
    std::string link = path_ + "/dosdevices/" + letter + ":";
    unlink(link.c_str());
    EXPECT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  }

  // Registers `value` as the simulator's executable through Wine itself, and waits
  // until Wine has written its registry file.
  bool Register(const std::string& value) {
    std::string env = WineEnvironment(path_);
    RunResult r = testing_files::Run(env + "wine reg add " + ShellQuote(kAppPathKey) + " /ve /d " +
                                     ShellQuote(value) + " /f && " + env + "wineserver -w");
    return r.status == 0;
  }

 private:
  TempFolder folder_;
  std::string path_;
};

class WineProgram : public ::testing::Test {
 protected:
  WineProgram() : home_(false) {}

  void SetUp() override {
    if (testing_files::Run("command -v wine").status != 0) GTEST_SKIP() << "Wine is not installed";
    if (!Exists(WindowsProgram())) GTEST_SKIP() << "no Windows build at " << WindowsProgram();
    std::string why;
    ASSERT_TRUE(PrepareBasePrefix(&why)) << why;
  }

  RunResult RunWindows(const std::string& program, const std::string& arguments,
                       const std::string& folder, const std::string& prefix = kBasePrefix) {
    return testing_files::Run(
        WineEnvironment(prefix) + "wine " + ShellQuote(program) + " " + arguments, folder);
  }

  // The native program with a home of its own; `prefix` empty: one that does not exist.
  RunResult RunNative(const std::string& program, const std::string& arguments,
                      const std::string& folder, const std::string& prefix = "") {
    std::string wine_prefix = prefix.empty() ? home_.path() + "/no-prefix" : prefix;
    return testing_files::Run("HOME=" + ShellQuote(home_.path()) +
                                  " WINEPREFIX=" + ShellQuote(wine_prefix) + " " +
                                  ShellQuote(program) + " " + arguments,
                              folder);
  }

  TempFolder home_;
};

TEST_F(WineProgram, UsageTextMatchesTheNativeProgram) {
  TempFolder windows(false);
  TempFolder native(false);
  MakeInstallation(windows.path());
  MakeInstallation(native.path());
  CopyProgram(WindowsProgram().c_str(), windows.path(), "TESKAR.exe");
  CopyProgram(TESKAR_BINARY, native.path(), "TESKAR");
  RunResult w = RunWindows("TESKAR.exe", "", windows.path());
  RunResult n = RunNative("./TESKAR", "", native.path());
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(n.status, 0);
  EXPECT_TRUE(OnlyTextModeLineEnds(w.output)) << w.output;
  EXPECT_EQ(WithoutBuildDate(WithoutCarriageReturns(w.output)), ExpectedUsage());
  EXPECT_EQ(WithoutBuildDate(WithoutCarriageReturns(w.output)), WithoutBuildDate(n.output));
}

TEST_F(WineProgram, MissingInstallationMatchesTheNativeProgram) {
  const char* arguments[] = {"", "x.dex"};
  for (const char* argument : arguments) {
    SCOPED_TRACE(std::string("arguments: ") + argument);
    TempFolder start(false);
    RunResult w = RunWindows(WindowsProgram(), argument, start.path());
    RunResult n = RunNative(TESKAR_BINARY, argument, start.path());
    EXPECT_EQ(w.status, 255);  // exit status -1 as Wine hands it on
    EXPECT_EQ(n.status, 255);
    EXPECT_TRUE(OnlyTextModeLineEnds(w.output)) << w.output;
    EXPECT_EQ(WithoutCarriageReturns(w.output), NotLocated());
    EXPECT_EQ(WithoutCarriageReturns(w.output), n.output);
  }
}

TEST_F(WineProgram, InstallationRegisteredThroughWineIsFoundByBothBuilds) {
  PrefixVariant prefix;
  TempFolder drive(false);
  MakeInstallation(drive.path() + "/Games/Zelvane");
  prefix.MapDrive('d', drive.path());
  ASSERT_TRUE(prefix.Register("d:\\games\\ZELVANE\\Zelvane.exe"));
  {
    locator_env::ScopedEnvironment env(prefix.path().c_str(), home_.path());
    char folder[256] = {};
    ASSERT_TRUE(ReadAppPathFolder(folder, 255));
    EXPECT_STREQ(folder, "D:\\GAMES\\ZELVANE\\");
  }
  // Neither the start folder nor the programs' folders hold an installation.
  TempFolder start(false);
  TempFolder programs(false);
  CopyProgram(WindowsProgram().c_str(), programs.path(), "TESKAR.exe");
  RunResult w = RunWindows(programs.path() + "/TESKAR.exe", "", start.path(), prefix.path());
  RunResult n = RunNative(TESKAR_BINARY, "", start.path(), prefix.path());
  EXPECT_EQ(w.status, 0);
  EXPECT_EQ(n.status, 0);
  EXPECT_EQ(WithoutBuildDate(WithoutCarriageReturns(w.output)), ExpectedUsage());
  EXPECT_EQ(WithoutBuildDate(n.output), ExpectedUsage());
}

TEST_F(WineProgram, RegisteredValueMustFitWithItsTerminator) {
  PrefixVariant prefix;
  struct Case {
    const char* name;
    size_t length;
    bool located;  // a folder that is not there is still accepted
  } cases[] = {
      {"254 characters and terminator fit", 254, true},
      {"255 characters and terminator do not", 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(prefix.Register("C:\\" + std::string(c.length - 3, 'a')));
    TempFolder start(false);
    RunResult w = RunWindows(WindowsProgram(), "", start.path(), prefix.path());
    RunResult n = RunNative(TESKAR_BINARY, "", start.path(), prefix.path());
    EXPECT_EQ(w.status, c.located ? 0 : 255);
    EXPECT_EQ(n.status, c.located ? 0 : 255);
    std::string windows = WithoutCarriageReturns(w.output);
    EXPECT_EQ(c.located ? WithoutBuildDate(windows) : windows,
              c.located ? ExpectedUsage() : NotLocated());
    EXPECT_EQ(c.located ? WithoutBuildDate(n.output) : n.output,
              c.located ? ExpectedUsage() : NotLocated());
  }
}

}  // namespace
