// Where the process ends up working. When the start folder is an installation, it is
// the program's own folder if that is one too (the console program's tests cover it),
// else the start folder. Otherwise it is the folder the setup registered (found on
// disk whatever its letter case). Failing that, the process ends with the locator's
// error.

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "import/install_locator.h"
#include "tests/locator/locator_env.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using locator_env::AppPathSection;
using locator_env::ScopedEnvironment;
using locator_env::WriteSystemReg;
using testing_files::Bytes;
using testing_files::MakeFolders;
using testing_files::TempFolder;
using testing_files::WriteFile;

std::string WorkingFolder() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

std::string OwnFolder() {
  std::string self = RealPath("/proc/self/exe");
  return self.substr(0, self.rfind('/'));
}

class LocateInstallationTest : public ::testing::Test {
 protected:
  LocateInstallationTest() : home_(false), env_((home_.path() + "/prefix").c_str(), home_.path()) {
    memset(InstallFolder, 0, sizeof InstallFolder);
  }
  std::string prefix() const { return home_.path() + "/prefix"; }

  // A drive C: in the prefix that links to a folder holding Games/Zelvane.
  std::string MakeDriveWithInstallation(bool with_probe_file) {
    std::string drive = home_.path() + "/drive_c";
    MakeFolders(drive + "/Games/Zelvane/system");
    if (with_probe_file) WriteFile(drive + "/Games/Zelvane/system/airport.epd", Bytes(4, 0));
    MakeFolders(prefix() + "/dosdevices");
    EXPECT_EQ(symlink(drive.c_str(), (prefix() + "/dosdevices/c:").c_str()), 0);
    return drive;
  }

  TempFolder home_;
  ScopedEnvironment env_;
};

// The test program's folder holds no installation, as /usr/bin would not for a
// program started from the PATH: the start folder that passed the probe is taken.
// Taking the program's folder imported into nothing.
TEST_F(LocateInstallationTest, StartFolderIsTakenWhenTheProgramFolderIsNoInstallation) {
  TempFolder start;
  MakeFolders("system");
  ASSERT_TRUE(WriteFile("system/airport.epd", Bytes(1, 0)));
  // A registered folder must not be consulted when the probe succeeds.
  ASSERT_TRUE(
      WriteSystemReg(prefix(), AppPathSection("@=\"C:\\\\Games\\\\Zelvane\\\\zelvane.exe\"")));
  MakeDriveWithInstallation(true);
  LocateInstallation();
  EXPECT_EQ(std::string(InstallFolder), RealPath(start.path()));
  EXPECT_EQ(WorkingFolder(), RealPath(start.path()));
  EXPECT_NE(std::string(InstallFolder), OwnFolder());
}

TEST_F(LocateInstallationTest, RegisteredFolderFoundWhateverItsCase) {
  std::string drive = MakeDriveWithInstallation(true);
  ASSERT_TRUE(
      WriteSystemReg(prefix(), AppPathSection("@=\"C:\\\\games\\\\ZELVANE\\\\zelvane.exe\"")));
  TempFolder start;
  LocateInstallation();
  EXPECT_STREQ(InstallFolder, "C:\\GAMES\\ZELVANE\\");
  EXPECT_EQ(WorkingFolder(), RealPath(drive + "/Games/Zelvane"));
}

TEST_F(LocateInstallationTest, EmptyProbeFileCountsAsAbsent) {
  std::string drive = MakeDriveWithInstallation(true);
  ASSERT_TRUE(
      WriteSystemReg(prefix(), AppPathSection("@=\"C:\\\\Games\\\\Zelvane\\\\zelvane.exe\"")));
  TempFolder start;
  MakeFolders("system");
  ASSERT_TRUE(WriteFile("system/airport.epd", Bytes()));
  LocateInstallation();
  EXPECT_STREQ(InstallFolder, "C:\\GAMES\\ZELVANE\\");
  EXPECT_EQ(WorkingFolder(), RealPath(drive + "/Games/Zelvane"));
}

TEST_F(LocateInstallationTest, RegisteredFolderThatIsGoneKeepsTheWorkingFolder) {
  ASSERT_TRUE(WriteSystemReg(prefix(), AppPathSection("@=\"C:\\\\Removed\\\\zelvane.exe\"")));
  MakeDriveWithInstallation(false);
  TempFolder start;
  LocateInstallation();
  EXPECT_STREQ(InstallFolder, "C:\\REMOVED\\");
  EXPECT_EQ(WorkingFolder(), RealPath(start.path()));
}

TEST_F(LocateInstallationTest, NoInstallationFailsWithItsText) {
  struct Case {
    const char* name;
    std::string registry;  // empty: no registry file
  } cases[] = {
      {"no registry file", ""},
      {"registered value too long to hold",
       AppPathSection("@=\"C:\\\\" + std::string(300, 'z') + "\\\\zelvane.exe\"")},
      {"registry without the entry", "[Software\\\\Other] 1\n@=\"C:\\\\Games\"\n"},
  };
  // The drive holds an installation, so only the registry can be at fault.
  MakeDriveWithInstallation(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.registry.empty()) {
      ASSERT_TRUE(WriteSystemReg(prefix(), c.registry));
    }
    TempFolder start;
    const RunResult located = LocateInstallation();
    EXPECT_EQ(located.outcome, RunResult::kFailed);
    EXPECT_EQ(located.text, "Zelvane cannot be located on this machine.");
  }
}

}  // namespace
