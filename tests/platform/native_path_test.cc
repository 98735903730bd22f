// The POSIX path mapping: Windows paths from archives and tables must find files on
// disk whatever the letter case, and new files keep the spelling they were given.

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using testing_files::TempFolder;

// Checks that backslash paths in any letter case reach existing POSIX files, first through the
// mapped string alone and then through the file operations. Each test makes a TempFolder before
// touching its relative paths. Components that exist take their spelling on disk, and missing ones
// keep the given spelling.
TEST(NativePath, MatchesExistingComponentsWithoutRegardToCase) {
  TempFolder folder;
  testing_files::MakeFolders("Database");
  testing_files::WriteText("Database/airport.dbd", "x");
  struct Case {
    const char* name;
    const char* path;
    const char* native;
  } cases[] = {
      {"upper", "DATABASE\\AIRPORT.DBD", "Database/airport.dbd"},
      {"dot prefix", ".\\database\\Airport.dbd", "./Database/airport.dbd"},
      {"missing file keeps spelling", "DATABASE\\NEW.DBI", "Database/NEW.DBI"},
      {"missing folder keeps rest", "SYSTEM\\AIRPORT.EPD", "SYSTEM/AIRPORT.EPD"},
      {"empty", "", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::NativePath(c.path), c.native) << c.name;
  }
}

TEST(NativePath, FileOperationsFollowTheMapping) {
  TempFolder folder;
  testing_files::MakeFolders("database");
  // Only the folder exists yet, in lower case. The calls below spell folder and file differently,
  // so each has to map its path by itself.
  FILE* f = platform::OpenFile("DATABASE\\X.DBD", "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(platform::WriteFile(f, "abc", 3));
  ASSERT_TRUE(platform::CloseFile(f));
  EXPECT_EQ(platform::FileSize("database\\x.dbd"), 3);
  int32_t t = 0;
  EXPECT_TRUE(platform::LastWriteTime("Database\\X.dbd", &t));
  EXPECT_GT(t, 0);
  EXPECT_TRUE(platform::RemoveFile("database\\x.DBD"));
  // -1 means the file is gone; an empty file would not prove the removal.
  EXPECT_EQ(platform::FileSize("DATABASE\\X.DBD"), -1);
}

}  // namespace

namespace {

TEST(OpenFile, RefusesAFolderAsWindowsDoes) {
  testing_files::TempFolder folder;
  testing_files::MakeFolders("system/airport.epd");
  // On Linux, fopen can open a folder for reading and fail only at the first read, so a null
  // result needs an explicit check.
  EXPECT_EQ(platform::OpenFile("system\\airport.epd", "rb"), nullptr);
}

}  // namespace
