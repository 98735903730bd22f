// teskdb.exe, the Windows build, under Wine against the native program: the same
// commands on the same installation give the same bytes on standard output and
// standard error (LF line ends on both: the Windows build writes its streams in
// binary mode, and CSV's CRLF is its own), the same exit statuses, the same export
// files and the same map page (but for the installation's path and the time it was
// made); and the Windows build too leaves nothing in its temporary folder.
//
// The Windows runs share one shell, so Wine starts its server once for all of them.

#include <dirent.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/wine.h"
#include "tests/teskdb/teskdb_runs.h"

namespace {

using teskdb_testing::Bytes;
using teskdb_testing::Quote;
using teskdb_testing::TeskdbInstallation;
using testing_files::RunResult;

// The scratch folders in the base prefix's temporary folders.
std::set<std::string> WineScratchFolders() {
  std::set<std::string> found;
  const std::string users = std::string(testing_wine::kBasePrefix) + "/drive_c/users";
  DIR* top = opendir(users.c_str());
  if (top == nullptr) return found;
  while (struct dirent* user = readdir(top)) {
    const std::string temp = users + "/" + user->d_name + "/Temp";
    if (DIR* dir = opendir(temp.c_str())) {
      while (struct dirent* e = readdir(dir)) {
        if (std::string(e->d_name).rfind("teskdb-", 0) == 0) found.insert(temp + "/" + e->d_name);
      }
      closedir(dir);
    }
  }
  closedir(top);
  return found;
}

struct Outcome {
  std::string output;
  std::string error;
  int status = -1;
};

TEST(WineTeskdb, TheWindowsBuildGivesTheSameOutput) {
  if (!testing_wine::WineInstalled()) GTEST_SKIP() << "Wine is not installed";
  const std::string program = testing_wine::WindowsProgram("teskdb.exe");
  if (program.empty()) GTEST_SKIP() << "no Windows build of teskdb.exe";
  std::string why;
  ASSERT_TRUE(testing_wine::PrepareBasePrefix(&why)) << why;

  TeskdbInstallation install;
  // A planted fault, so that verify has findings to print.
  Bytes archive = testing_files::ReadFile(install.Archive("runway"));
  archive[272 + 3 * 80 + 500] ^= 0x10;
  testing_files::WriteFile(install.Archive("runway"), archive);
  RunResult dumped = install.Teskdb("dump obstruct > obstruct.csv");
  ASSERT_EQ(dumped.status, 0);

  const std::vector<std::string> commands = {
      "tables",
      "fields airport",
      "dump comm",
      "dump navaid --format json",
      "dump airport --key KSEA",
      "dump airport --key NONE",
      "verify",
      "show exports/ils.dex",
      "show exports/ils.dex --format csv",
      "diff exports/airport-changed.dex",
      "diff exports/runway.dex",
      "make-dex obstruct obstruct.csv -o made.dex",
      "--version",
      "frobnicate",
      "help dump",
      "dump airport --key-prefix KS --columns akey,anam --format jsonl",
      "dump airport --from KSEA --to KSFO --where asiz=2 --no-header --line-ends lf",
      "tables --format json",
      "verify --format json",
      "diff exports/airport-changed.dex --format json",
      "diff exports/airport-changed.dex --stat",
      "make-dex obstruct - -o - <obstruct.csv",
      "show - <exports/ils.dex",
      "help map",
      "verify airport --positions --format json",
      "diff exports/airport-changed.dex --format json --max-move 1",
  };
  const std::set<std::string> scratchBefore = WineScratchFolders();
  std::string script;
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string n = std::to_string(i);
    script += "wine " + Quote(program) + " " + commands[i] + " >w" + n + ".out 2>w" + n +
              ".err; echo $? >w" + n + ".status; ";
  }
  // A reader that stops early: the same status as the native program's.
  script += "{ wine " + Quote(program) + " dump comm; echo $? >pipe.status; } | head -c 1 " +
            ">/dev/null; ";
  RunResult windows =
      testing_files::Run(testing_wine::WineEnvironment(testing_wine::kBasePrefix) + "sh -c " +
                             Quote(script + "mv made.dex made-windows.dex; wine " + Quote(program) +
                                   " map --dex exports/airport-changed.dex -o map-windows.html"),
                         install.path());
  const Bytes piped = testing_files::ReadFile(install.File("pipe.status"));
  EXPECT_EQ(std::string(piped.begin(), piped.end()), "141\n");
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(commands[i]);
    RunResult native = install.Teskdb(commands[i]);
    const std::string n = install.File("w" + std::to_string(i));
    auto text = [](const std::string& path) {
      Bytes b = testing_files::ReadFile(path);
      return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text(n + ".status"), std::to_string(native.status) + "\n") << text(n + ".err");
    EXPECT_EQ(text(n + ".out"), native.output);
    EXPECT_EQ(text(n + ".err"), native.error);
  }
  EXPECT_TRUE(testing_files::ReadFile(install.File("made-windows.dex")) ==
              testing_files::ReadFile(install.File("made.dex")));
  EXPECT_FALSE(testing_files::ReadFile(install.File("made.dex")).empty());

  // The map page, with the installation's path and the time it was made left out.
  ASSERT_EQ(install.Teskdb("map --dex exports/airport-changed.dex -o map-native.html").status, 0);
  auto page = [&](const std::string& name) {
    Bytes b = testing_files::ReadFile(install.File(name));
    const std::string text(b.begin(), b.end());
    return std::regex_replace(text, std::regex("\"(installation|made)\":\"([^\"\\\\]|\\\\.)*\""),
                              "\"$1\":\"\"");
  };
  const std::string native = page("map-native.html");
  EXPECT_GT(native.size(), 10000u);
  EXPECT_EQ(page("map-windows.html"), native);
  EXPECT_TRUE(WineScratchFolders() == scratchBefore) << "the Windows build left a scratch folder";
}

}  // namespace
