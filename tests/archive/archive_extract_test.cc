// Extraction: every entry lands whole under the working folder, names that would
// leave it are refused, and the result tells whether everything was written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "tests/archive/archive_builder.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using archive_testing::BuildEpd;
using archive_testing::BuildPod;
using archive_testing::Bytes;
using archive_testing::PatternBytes;
using archive_testing::RawEntry;
using testing_files::Exists;
using testing_files::ReadFile;
using testing_files::TempFolder;

TEST(ArchiveExtractTest, EveryEntryIsWrittenWholeWithItsFolders) {
  TempFolder folder;
  std::vector<RawEntry> entries = {
      {"DATABASE\\AIRPORT.DBD", PatternBytes(10000, 1)},
      {"DATABASE\\DEEP\\ER\\X.DBI", PatternBytes(4096, 2)},
      {"EMPTY.DAT", {}},
      {"TOP.TXT", PatternBytes(4097, 3)},
  };
  ASSERT_TRUE(testing_files::WriteFile("table.epd", BuildEpd("t", entries)));
  // An existing file is overwritten, not appended to.
  testing_files::MakeFolders("DATABASE");
  ASSERT_TRUE(testing_files::WriteFile("DATABASE/AIRPORT.DBD", PatternBytes(20000, 9)));

  PodArchive archive("table.epd");
  ASSERT_TRUE(archive.IsMounted());
  EXPECT_TRUE(archive.ExtractAll());
  EXPECT_EQ(ReadFile("DATABASE/AIRPORT.DBD"), entries[0].data);
  EXPECT_EQ(ReadFile("DATABASE/DEEP/ER/X.DBI"), entries[1].data);
  bool present = false;
  EXPECT_TRUE(ReadFile("EMPTY.DAT", &present).empty());
  EXPECT_TRUE(present);
  EXPECT_EQ(ReadFile("TOP.TXT"), entries[3].data);

  // The plain layout extracts the same way.
  TempFolder other;
  ASSERT_TRUE(testing_files::WriteFile("table.pod", BuildPod("p", entries)));
  PodArchive plain("table.pod");
  ASSERT_TRUE(plain.IsMounted());
  EXPECT_TRUE(plain.ExtractAll());
  EXPECT_EQ(ReadFile("DATABASE/DEEP/ER/X.DBI"), entries[1].data);
}

// The installation is a folder inside the test folder, so that anything escaping it
// can be seen there; names reaching further up are unique to this run.
TEST(ArchiveExtractTest, ExtractRefusesNamesThatLeaveTheWorkingFolder) {
  TempFolder outer;
  // Drive letters map through the Wine prefix; point it into the test folder so that
  // an escape through "C:" is seen here and reaches nothing real.
  std::string prefix = outer.path() + "/wine";
  testing_files::MakeFolders(prefix + "/dosdevices/c:");
  const char* savedPrefix = getenv("WINEPREFIX");
  std::string saved = savedPrefix != nullptr ? savedPrefix : "";
  setenv("WINEPREFIX", prefix.c_str(), 1);
  std::string unique = "ESCAPE" + std::to_string(getpid()) + ".TXT";
  std::string absolute = outer.path() + "/" + unique;
  struct Case {
    const char* label;
    std::string name;
  } cases[] = {
      {"parent component", "..\\" + unique},
      {"parent component after a folder", "DATABASE\\..\\..\\" + unique},
      {"parent component with forward slashes", "DATABASE/../../" + unique},
      {"leading backslash", "\\" + unique},
      {"leading slash, absolute", absolute},
      {"drive letter", "C:" + unique},
      {"drive letter and root", "C:\\" + unique},
      {"stream or drive colon inside", "DATABASE\\X.TXT:" + unique},
      {"three dots fold into a parent on Windows", "...\\" + unique},
      {"dots and a blank fold into a parent on Windows", ".. \\" + unique},
      {"empty component", "DATABASE\\\\" + unique},
      {"trailing separator", "DATABASE\\"},
      {"empty name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing_files::MakeFolders(outer.path() + "/install");
    ASSERT_EQ(chdir((outer.path() + "/install").c_str()), 0);
    std::vector<RawEntry> entries = {{c.name, Bytes{'b', 'a', 'd'}}, {"GOOD.TXT", Bytes{'o', 'k'}}};
    ASSERT_TRUE(testing_files::WriteFile("table.epd", BuildEpd("hostile", entries)));
    PodArchive archive("table.epd");
    ASSERT_TRUE(archive.IsMounted());
    EXPECT_FALSE(archive.ExtractAll());
    EXPECT_EQ(ReadFile("GOOD.TXT"), (Bytes{'o', 'k'}));
    EXPECT_FALSE(Exists(outer.path() + "/" + unique));
    EXPECT_FALSE(Exists("/tmp/" + unique));
    EXPECT_FALSE(Exists(unique));
    EXPECT_FALSE(Exists(prefix + "/dosdevices/c:/" + unique));
    // Folders along a refused name are not made either.
    EXPECT_FALSE(Exists("DATABASE"));
    ASSERT_EQ(chdir(outer.path().c_str()), 0);
    testing_files::Run("rm -rf install");
  }
  if (savedPrefix != nullptr) {
    setenv("WINEPREFIX", saved.c_str(), 1);
  } else {
    unsetenv("WINEPREFIX");
  }
}

TEST(ArchiveExtractTest, PlainDotComponentsStayAllowed) {
  TempFolder folder;
  std::vector<RawEntry> entries = {{".\\DATABASE\\.\\A.DBD", Bytes{1}}};
  ASSERT_TRUE(testing_files::WriteFile("table.epd", BuildEpd("", entries)));
  PodArchive archive("table.epd");
  EXPECT_TRUE(archive.ExtractAll());
  EXPECT_EQ(ReadFile("DATABASE/A.DBD"), Bytes{1});
}

TEST(ArchiveExtractTest, ExtractReportsAFileItCannotCreate) {
  TempFolder folder;
  // A folder stands where the entry's file belongs; a file where its folder belongs.
  testing_files::MakeFolders("BLOCKED/INSIDE");
  ASSERT_TRUE(testing_files::WriteText("PLAIN.TXT", "a file, not a folder"));
  std::vector<RawEntry> entries = {{"BLOCKED", Bytes{1}},
                                   {"FIRST.TXT", Bytes{2}},
                                   {"PLAIN.TXT\\X", Bytes{3}},
                                   {"LAST.TXT", Bytes{4}}};
  ASSERT_TRUE(testing_files::WriteFile("table.epd", BuildEpd("", entries)));
  PodArchive archive("table.epd");
  ASSERT_TRUE(archive.IsMounted());
  EXPECT_FALSE(archive.ExtractAll());
  // The others are still written.
  EXPECT_EQ(ReadFile("FIRST.TXT"), Bytes{2});
  EXPECT_EQ(ReadFile("LAST.TXT"), Bytes{4});
}

TEST(ArchiveExtractTest, ExtractReportsAnArchiveThatShrankOrWentAfterMounting) {
  TempFolder folder;
  std::vector<RawEntry> entries = {{"A.DBD", PatternBytes(5000, 1)},
                                   {"B.DBD", PatternBytes(9000, 2)}};
  Bytes bytes = BuildEpd("", entries);
  ASSERT_TRUE(testing_files::WriteFile("table.epd", bytes));
  PodArchive archive("table.epd");
  ASSERT_TRUE(archive.IsMounted());
  bytes.resize(bytes.size() - 100);
  ASSERT_TRUE(testing_files::WriteFile("table.epd", bytes));
  EXPECT_FALSE(archive.ExtractAll());
  EXPECT_EQ(ReadFile("A.DBD"), entries[0].data);

  remove("table.epd");
  EXPECT_FALSE(archive.ExtractAll());
}

}  // namespace
