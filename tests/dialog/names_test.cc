// The two pieces of text handling in teskwin: the extension test that decides which
// chosen files are imported, and the trimming of the command tail into a path.

#include <gtest/gtest.h>

#include <string>

#include "dialog/command_path.h"
#include "dialog/export_extension.h"

namespace {

// The command tail `tail` leaves `expected` as the path (nullptr: nothing left).
void ExpectTrimmedTo(const std::string& tail, const char* expected) {
  char buffer[kCommandPathSize];
  const char* path = TrimCommandPath(tail.c_str(), buffer);
  if (expected == nullptr) {
    EXPECT_EQ(path, nullptr);
  } else {
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, expected);
  }
}

TEST(ExportExtensionTest, ExtensionStartsAtTheLastPeriodOfTheFileName) {
  struct Case {
    const char* name;
    const char* path;
    const char* extension;
    bool isExport;
  } cases[] = {
      {"mixed case", "C:\\data\\new.DeX", ".DeX", true},
      {"upper case", "NEW.DEX", ".DEX", true},
      {"last period wins", "C:\\x\\a.dex.bak", ".bak", false},
      {"two extensions ending in the export one", "a.bak.dex", ".dex", true},
      {"no extension", "C:\\x\\data", "", false},
      {"period only in a folder", "C:\\old.dex\\data", "", false},
      {"period only in a native folder", "/tmp/old.dex/data", "", false},
      {"drive and extension only", "C:.dex", ".dex", true},
      {"name ending in a period", "data.", ".", false},
      {"longer extension", "data.dexx", ".dexx", false},
      {"shorter extension", "data.de", ".de", false},
      {"empty path", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExtension(c.path), c.extension);
    EXPECT_EQ(HasExportExtension(c.path), c.isExport);
  }
}

TEST(CommandPathTest, TailTrimmedOfSpacesOnlyAndCutToTheBuffer) {
  struct Case {
    const char* name;
    std::string tail;
    const char* path;  // nullptr: nothing left
  } cases[] = {
      {"plain path", "C:\\x\\a.dex", "C:\\x\\a.dex"},
      {"spaces around", "   a.dex  ", "a.dex"},
      {"blanks only", "     ", nullptr},
      {"empty", "", nullptr},
      {"tabs are not spaces", "\ta.dex\t", "\ta.dex\t"},
      {"inner spaces stay", " a b.dex ", "a b.dex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTrimmedTo(c.tail, c.path);
  }
}

// How the system hands over a dropped file whose path holds a blank: in one pair of
// quotes, which are not part of the path. No other quote is taken off.
TEST(CommandPathTest, OnlyOnePairOfQuotesAroundTheWholeTailIsTakenOff) {
  struct Case {
    const char* name;
    std::string tail;
    const char* path;  // nullptr: nothing left
  } cases[] = {
      {"dropped file with a blank", "\"C:\\My exports\\ils update.dex\"",
       "C:\\My exports\\ils update.dex"},
      {"quoted after trimming", "  \"C:\\my data\\a.dex\"  ", "C:\\my data\\a.dex"},
      {"spaces inside the quotes stay", "\" a.dex \"", " a.dex "},
      {"quoted path without a blank", "\"a.dex\"", "a.dex"},
      {"only the outer pair goes", "\"\"a.dex\"\"", "\"a.dex\""},
      {"inner quote stays", "\"C:\\my \"data\\a.dex\"", "C:\\my \"data\\a.dex"},
      {"two quoted paths keep their inner quotes", "\"a b.dex\" \"c d.dex\"",
       "a b.dex\" \"c d.dex"},
      {"opening quote only", "\"C:\\my data\\a.dex", "\"C:\\my data\\a.dex"},
      {"closing quote only", "C:\\my data\\a.dex\"", "C:\\my data\\a.dex\""},
      {"quoted path and more", "\"a b.dex\" x", "\"a b.dex\" x"},
      {"quote inside only", "C:\\my\"data\\a.dex", "C:\\my\"data\\a.dex"},
      {"tab outside the quotes keeps them", "\t\"a b.dex\"", "\t\"a b.dex\""},
      {"one quote alone", "\"", "\""},
      {"empty quotes leave nothing", "\"\"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTrimmedTo(c.tail, c.path);
  }
}

TEST(CommandPathTest, OverlongTailIsCutBeforeItIsTrimmed) {
  char buffer[kCommandPathSize];
  std::string tail = std::string(600, 'a');
  const char* path = TrimCommandPath(tail.c_str(), buffer);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), std::string(kCommandPathSize - 1, 'a'));
  // Spaces that the cut leaves at the end are trimmed; those beyond it never counted.
  tail = std::string(kCommandPathSize - 3, 'b') + "     c";
  path = TrimCommandPath(tail.c_str(), buffer);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), std::string(kCommandPathSize - 3, 'b'));
  // A closing quote beyond the cut does not count: the opening one stays.
  tail = "\"" + std::string(kCommandPathSize, 'q') + "\"";
  path = TrimCommandPath(tail.c_str(), buffer);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), "\"" + std::string(kCommandPathSize - 2, 'q'));
  EXPECT_EQ(TrimCommandPath(nullptr, buffer), nullptr);
}

}  // namespace
