// What the user set on an archive survives an import: a replaced archive keeps its
// permission bits (and its owner and group where the process may set them), and a
// read-only archive is not replaced at all. The run used to write the new archive
// with the process's defaults, so a table kept at 0640 came back 0644, and a
// read-only one was replaced regardless.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/run/sample_installation.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

namespace {

using testing_files::Bytes;
using testing_files::ReadFile;
using testing_files::RunResult;
using testing_files::SampleInstallation;

struct stat StatOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(ArchivePermissions, ReplacedArchiveKeepsItsMode) {
  for (mode_t mode : {0640, 0600, 0664, 0604}) {
    SCOPED_TRACE(std::to_string(mode));
    SampleInstallation install;
    const std::string archive = install.Archive("runway");
    ASSERT_EQ(chmod(archive.c_str(), mode), 0);
    const ino_t before = StatOf(archive).st_ino;
    RunResult r = install.RunProgram("exports/runway.dex");
    ASSERT_EQ(r.status, 0) << r.output;
    struct stat after = StatOf(archive);
    EXPECT_NE(after.st_ino, before) << "not replaced";
    EXPECT_EQ(after.st_mode & 07777, mode);
  }
}

TEST(ArchivePermissions, ReplacedArchiveKeepsItsOwnerAndGroupWhereThatMayBeSet) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  SampleInstallation install;
  const std::string archive = install.Archive("runway");
  ASSERT_EQ(chown(archive.c_str(), 4321, 4322), 0);
  RunResult r = install.RunProgram("exports/runway.dex");
  ASSERT_EQ(r.status, 0) << r.output;
  struct stat after = StatOf(archive);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 4322u);
}

// The run refuses before it unpacks anything, with the text a failed rebuild gives.
void ExpectRefused(const SampleInstallation& install, const RunResult& r, const Bytes& archive) {
  EXPECT_EQ(r.status, 255);
  const std::string output = testing_wine::WithoutCarriageReturns(r.output);
  EXPECT_NE(output.find("\n\nERROR: Cannot rebuild Runway pod file.\n\n"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("Extracting"), std::string::npos) << output;
  EXPECT_TRUE(ReadFile(install.Archive("runway")) == archive) << "the archive changed";
  EXPECT_TRUE(install.LeftInDatabase().empty());
}

TEST(ArchivePermissions, ReadOnlyArchiveIsRefusedAndNothingChanges) {
  struct Case {
    const char* name;
    mode_t archiveMode;
    mode_t folderMode;
    bool rootIsRefused;  // root may write anything the mode does not close to all
  };
  const Case cases[] = {
      {"no write bit at all", 0444, 0755, true},
      {"not writable by the process", 0464, 0755, false},
      {"its folder not writable by the process", 0644, 0555, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (geteuid() == 0 && !c.rootIsRefused) continue;
    SampleInstallation install;
    const std::string archive = install.Archive("runway");
    const Bytes before = ReadFile(archive);
    ASSERT_EQ(chmod(archive.c_str(), c.archiveMode), 0);
    ASSERT_EQ(chmod(install.File("system").c_str(), c.folderMode), 0);
    RunResult r = install.RunProgram("exports/runway.dex");
    chmod(install.File("system").c_str(), 0755);
    ExpectRefused(install, r, before);
    EXPECT_EQ(StatOf(archive).st_mode & 07777, c.archiveMode);
  }
}

TEST(WineArchivePermissions, WindowsProgramRefusesAReadOnlyArchiveToo) {
  if (!testing_wine::WineInstalled()) GTEST_SKIP() << "Wine is not installed";
  const std::string program = testing_wine::WindowsProgram("TESKAR.exe");
  if (program.empty()) GTEST_SKIP() << "TESKAR.exe was not built";
  std::string why;
  ASSERT_TRUE(testing_wine::PrepareBasePrefix(&why)) << why;
  SampleInstallation install(program, "TESKAR.exe");
  const std::string archive = install.Archive("runway");
  const Bytes before = ReadFile(archive);
  ASSERT_EQ(chmod(archive.c_str(), 0444), 0);
  RunResult r = testing_files::Run(testing_wine::WineEnvironment(testing_wine::kBasePrefix) +
                                       "wine TESKAR.exe exports/runway.dex",
                                   install.path());
  ExpectRefused(install, r, before);
}

}  // namespace
