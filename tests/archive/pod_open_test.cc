// The table engine's file opening: folder and name joined and upper-cased, the folder
// dropped when the name has its own, and over-long paths refused rather than cut.

#include "archive/pod_open.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using testing_files::Exists;
using testing_files::TempFolder;

// Reads from the current position to the end and leaves the stream open for the caller to close.
// `c` is an int so that a byte 0xFF is not mistaken for EOF.
std::string ReadAll(FILE* stream) {
  std::string text;
  int c;
  while ((c = fgetc(stream)) != EOF) text += static_cast<char>(c);
  return text;
}

TEST(PodOpenTest, FolderAndNameJoinUpperCased) {
  TempFolder folder;
  testing_files::MakeFolders("DATABASE");
  // Both files have the same name but different contents, so the text read back tells which folder
  // was used.
  ASSERT_TRUE(testing_files::WriteText("DATABASE/AIRPORT.DBT", "definition"));
  ASSERT_TRUE(testing_files::WriteText("AIRPORT.DBT", "top level"));
  struct Case {
    const char* label;
    const char* folder;
    const char* name;
    const char* expect;
  } cases[] = {
      {"folder and name", "database", "AIRPORT.DBT", "definition"},
      {"all lower case", "database", "airport.dbt", "definition"},
      {"name with its own folder ignores the folder", "elsewhere", "database\\AIRPORT.DBT",
       "definition"},
      {"empty folder", "", "airport.dbt", "top level"},
      {"no folder", nullptr, "airport.dbt", "top level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FILE* stream = PodOpen(c.folder, c.name, "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(stream), c.expect);
    PodClose(stream);
  }
}

// The folder is made in lower case here and in upper case in the test above; both must be reached,
// while the new file's name is upper-cased.
TEST(PodOpenTest, NewFilesAreCreatedUnderTheUpperCasedName) {
  TempFolder folder;
  testing_files::MakeFolders("database");
  FILE* stream = PodOpen("database", "airport.new", "wb");
  ASSERT_NE(stream, nullptr);
  fputs("x", stream);
  PodClose(stream);
  EXPECT_TRUE(Exists("database/AIRPORT.NEW"));
}

TEST(PodOpenTest, MissingFileGivesNoneAndLeavesNoFile) {
  TempFolder folder;
  EXPECT_EQ(PodOpen("database", "MISSING.DBD", "rb"), nullptr);
  // "r+b" allows writing but, unlike "wb", must not create the file.
  EXPECT_EQ(PodOpen(nullptr, "MISSING.DBD", "r+b"), nullptr);
  EXPECT_FALSE(Exists("MISSING.DBD"));
  EXPECT_FALSE(Exists("DATABASE"));
  // Closing a null stream has to be accepted, as a failed open returns one.
  PodClose(nullptr);
}

TEST(PodOpenTest, PathsOver255CharactersAreRefusedNotCut) {
  TempFolder folder;
  testing_files::MakeFolders("D");
  // "D\" and 253 characters make 255; one more must not open the 255-character file.
  std::string name253(253, 'N');
  ASSERT_TRUE(testing_files::WriteText("D/" + name253, "fits"));
  FILE* fits = PodOpen("d", name253.c_str(), "rb");
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(ReadAll(fits), "fits");
  PodClose(fits);

  std::string name254 = name253 + "X";
  // Mode "wb" would create a missing file, so a null result here means that the 256-character path
  // was refused, not that nothing was found.
  EXPECT_EQ(PodOpen("d", name254.c_str(), "wb"), nullptr);
  EXPECT_FALSE(Exists("D/" + name254));
  // The same 256 characters, now given wholly in the name with no folder. Cut to 255 they would
  // spell "D\" and the 253 letters, the file written above, and the open would succeed on the
  // wrong file.
  std::string whole = "D\\" + name254;
  EXPECT_EQ(PodOpen(nullptr, whole.c_str(), "rb"), nullptr);
  FILE* prefix = PodOpen(nullptr, whole.substr(0, 255).c_str(), "rb");
  EXPECT_NE(prefix, nullptr);  // the file that a cut would have opened is there
  PodClose(prefix);
}

}  // namespace
