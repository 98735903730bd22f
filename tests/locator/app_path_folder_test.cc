// The registered folder as read from a Wine prefix's registry file. The key must be
// found whatever its letter case, Wine's escapes undone, the value cut before the
// executable's name. Anything that does not fit or is not text is refused without
// touching the caller's buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "import/install_locator.h"
#include "platform/process.h"
#include "tests/locator/locator_env.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using locator_env::AppPathSection;
using locator_env::ScopedEnvironment;
using locator_env::WriteSystemReg;
using testing_files::TempFolder;

// A buffer as InstallFolder is handed over (255 of its 256 bytes), prefilled so that a
// refused read shows whether it wrote anything.
struct Folder {
  char bytes[256];
  // Every byte a read is allowed to write starts as 'Q'. The terminator sits in the one byte that
  // is not offered, so a result left without its own terminator still ends inside the array when
  // read as a string.
  Folder() {
    memset(bytes, 'Q', sizeof bytes);
    bytes[255] = '\0';
  }
  // Looks at bytes 0 to 254, the ones on offer; byte 255 holds the terminator and would never
  // equal 'Q'.
  bool Untouched() const {
    for (int i = 0; i < 255; ++i) {
      if (bytes[i] != 'Q') return false;
    }
    return true;
  }
};

struct Case {
  const char* name;
  std::string body;  // system.reg after its head
  bool found;
  // Compared only when `found` is true, so refused cases leave it empty; the empty registered
  // value, which is found, expects an empty text too.
  std::string folder;  // what ReadAppPathFolder leaves when found
};

// A complete section with a default value of its own. Placed around the wanted section it must not
// draw the search away, and alone or right after an empty one it must not lend its value.
const char kOtherSection[] =
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\wordpad.exe] 1797899000\n"
    "@=\"C:\\\\Program Files\\\\wordpad.exe\"\n\n";

// Backslashes are doubled twice: four in this source are two in system.reg and one in the value.
// So C:\\Sim\\zelvane.exe in the file is read as C:\Sim\zelvane.exe, cut before the first
// zelvane.exe and upper-cased to C:\SIM\. The é written as \x00e9 stays a small letter, the UTF-8
// bytes C3 A9.
TEST(ReadAppPathFolder, ReadsTheRegisteredValueAsWineWritesIt) {
  // With the terminator, 254 characters fill the 255 bytes on offer exactly. The case that appends
  // one more 'a' needs 256 and is refused.
  const std::string long254 = std::string(251, 'a');  // "C:\" and 251: 254 characters
  // A hex escape takes at most four digits, so \x00e9a is é and then a, while \xd83d\xde00 joins
  // into the single character U+1F600. Where both keys are present the redirected one stands first
  // in the file, so the plain key has to win by its name, not by its place.
  const Case cases[] = {
      {"mixed case path cut before exe name",
       AppPathSection("@=\"C:\\\\Games\\\\Zelvane\\\\zelvane.exe\""), true, "C:\\GAMES\\ZELVANE\\"},
      {"value without exe name taken whole", AppPathSection("@=\"d:\\\\Sim\\\\Folder\""), true,
       "D:\\SIM\\FOLDER"},
      {"exe name in other case", AppPathSection("@=\"C:\\\\Sim\\\\ZelVane.Exe\""), true,
       "C:\\SIM\\"},
      {"cut at first occurrence", AppPathSection("@=\"C:\\\\zelvane.exe\\\\zelvane.exe\""), true,
       "C:\\"},
      {"section header in other case",
       "[software\\\\MICROSOFT\\\\windows\\\\currentversion\\\\app paths\\\\ZELVANE.EXE] 17\n"
       "@=\"C:\\\\Sim\\\\zelvane.exe\"\n",
       true, "C:\\SIM\\"},
      {"header without time stamp",
       "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\zelvane.exe]\n"
       "@=\"C:\\\\Sim\\\\zelvane.exe\"\n",
       true, "C:\\SIM\\"},
      {"other sections around it",
       kOtherSection + AppPathSection("@=\"C:\\\\Sim\\\\zelvane.exe\"") + kOtherSection, true,
       "C:\\SIM\\"},
      {"escaped quotes kept", AppPathSection("@=\"\\\"C:\\\\Sim\\\\zelvane.exe\\\" /q\""), true,
       "\"C:\\SIM\\"},
      {"control escapes", AppPathSection("@=\"a\\tb\\nc\\rd\""), true, "A\tB\nC\rD"},
      {"long hex escape before a hex digit", AppPathSection("@=\"C:\\\\Caf\\x00e9a\\\\x\""), true,
       "C:\\CAF\xC3\xA9"
       "A\\X"},
      {"short hex escape", AppPathSection("@=\"x\\xe9y\""), true,
       "X\xC3\xA9"
       "Y"},
      {"hex escape above latin", AppPathSection("@=\"\\x20ac\""), true, "\xE2\x82\xAC"},
      {"surrogate pair", AppPathSection("@=\"\\xd83d\\xde00\""), true, "\xF0\x9F\x98\x80"},
      {"x without digits is a letter", AppPathSection("@=\"\\xq\""), true, "XQ"},
      {"octal escape", AppPathSection("@=\"a\\101b\""), true, "AAB"},
      {"embedded zero ends the text", AppPathSection("@=\"C:\\\\Sim\\0junk\""), true, "C:\\SIM"},
      {"unknown escape keeps its character", AppPathSection("@=\"a\\qb\""), true, "AQB"},
      {"unexpanded string form",
       AppPathSection("@=str(2):\"%ProgramFiles%\\\\Zelvane\\\\zelvane.exe\""), true,
       "%PROGRAMFILES%\\ZELVANE\\"},
      {"empty value", AppPathSection("@=\"\""), true, ""},
      {"crlf line ends",
       "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\zelvane.exe] 1\r\n"
       "@=\"C:\\\\Sim\\\\zelvane.exe\"\r\n\r\n",
       true, "C:\\SIM\\"},
      {"redirected view of a 64-bit prefix",
       "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\"
       "zelvane.exe] 1\n@=\"C:\\\\Sim32\\\\zelvane.exe\"\n",
       true, "C:\\SIM32\\"},
      {"plain key wins over redirected one",
       "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\"
       "zelvane.exe] 1\n@=\"C:\\\\Sim32\\\\zelvane.exe\"\n\n" +
           AppPathSection("@=\"C:\\\\Sim\\\\zelvane.exe\""),
       true, "C:\\SIM\\"},
      {"254 characters fit with terminator", AppPathSection("@=\"C:\\\\" + long254 + "\""), true,
       "C:\\" + std::string(251, 'A')},
      {"255 characters do not fit", AppPathSection("@=\"C:\\\\" + long254 + "a\""), false, ""},
      {"far longer value", AppPathSection("@=\"" + std::string(5000, 'b') + "\""), false, ""},
      {"binary value is not text", AppPathSection("@=hex:43,3a,5c,00"), false, ""},
      {"number value is not text", AppPathSection("@=dword:00000001"), false, ""},
      {"unterminated value line", AppPathSection("@=\"C:\\\\Sim"), false, ""},
      {"no default value", AppPathSection("\"Other\"=\"C:\\\\Sim\""), false, ""},
      {"other executable's entry not taken", kOtherSection, false, ""},
      {"sub key not taken",
       "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\zelvane.exe\\\\Sub] 1\n"
       "@=\"C:\\\\Sim\\\\zelvane.exe\"\n",
       false, ""},
      {"longer key name not taken",
       "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\zelvane.exe2] 1\n"
       "@=\"C:\\\\Sim\\\\zelvane.exe\"\n",
       false, ""},
      {"default of the next section not taken",
       "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\zelvane.exe] 1\n\n" +
           std::string(kOtherSection),
       false, ""},
      {"value line before any section", "@=\"C:\\\\Sim\\\\zelvane.exe\"\n", false, ""},
  };
  TempFolder folder;
  const std::string prefix = folder.path() + "/prefix";
  // Declared after `folder`, so the variables are restored before the folder they point into is
  // removed. HOME points there as well, which keeps a .wine in the real home out of the test.
  ScopedEnvironment env(prefix.c_str(), folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one prefix; if this write failed, the read below could see the registry of
    // the case before, so the test stops.
    ASSERT_TRUE(WriteSystemReg(prefix, c.body));
    // A new buffer for each case, since Untouched() means something only while the prefill is
    // fresh.
    Folder out;
    EXPECT_EQ(ReadAppPathFolder(out.bytes, 255), c.found);
    if (c.found) {
      EXPECT_EQ(std::string(out.bytes), c.folder);
    } else {
      EXPECT_TRUE(out.Untouched());
    }
  }
}

// The two registries hold different folders, so the result itself tells which file was read: NAMED
// for the prefix from the environment, HOME for the .wine below the home folder.
TEST(ReadAppPathFolder, FindsTheRegistryFileOfTheRightPrefix) {
  TempFolder folder;
  const std::string home = folder.path() + "/home";
  const std::string named = folder.path() + "/named";
  ASSERT_TRUE(WriteSystemReg(home + "/.wine", AppPathSection("@=\"C:\\\\Home\\\\zelvane.exe\"")));
  ASSERT_TRUE(WriteSystemReg(named, AppPathSection("@=\"C:\\\\Named\\\\zelvane.exe\"")));
  struct Row {
    const char* name;
    const char* prefix;  // null: unset
    bool found;
    const char* folder;
  } rows[] = {
      {"named prefix", named.c_str(), true, "C:\\NAMED\\"},
      {"unset prefix falls back to home", nullptr, true, "C:\\HOME\\"},
      {"empty prefix falls back to home", "", true, "C:\\HOME\\"},
      {"prefix without registry file", "/nonexistent/teskar-prefix", false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // HOME leads to a readable registry in every row. The last row therefore shows that a prefix
    // that is named but has no registry file is refused and does not fall back to home.
    ScopedEnvironment env(r.prefix, home);
    Folder out;
    EXPECT_EQ(ReadAppPathFolder(out.bytes, 255), r.found);
    if (r.found) {
      EXPECT_STREQ(out.bytes, r.folder);
    } else {
      EXPECT_TRUE(out.Untouched());
    }
  }
}

// Calls the platform reader directly, below ReadAppPathFolder, to pin down its size rule and the
// raw text it returns.
TEST(ReadAppPathValue, SizeCountsTheTerminator) {
  TempFolder folder;
  const std::string prefix = folder.path() + "/prefix";
  ScopedEnvironment env(prefix.c_str(), folder.path());
  ASSERT_TRUE(WriteSystemReg(prefix, AppPathSection("@=\"abcd\"")));
  // "abcd" and its terminator need 5 bytes: a size of 5 is just enough and 4 is one short.
  char exact[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_TRUE(platform::ReadAppPathValue(exact, 5));
  EXPECT_STREQ(exact, "abcd");
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_FALSE(platform::ReadAppPathValue(small, 4));
  // The length is given because the array holds five 'x' and no terminator.
  EXPECT_EQ(std::string(small, 5), "xxxxx");
  // The case is the value's own; only the folder reading upper-cases it.
  ASSERT_TRUE(WriteSystemReg(prefix, AppPathSection("@=\"C:\\\\Sim\\\\zelvane.exe\"")));
  char raw[64] = {};
  EXPECT_TRUE(platform::ReadAppPathValue(raw, sizeof raw));
  // The executable's name is still there, so the cut, like the upper-casing, belongs to
  // ReadAppPathFolder.
  EXPECT_STREQ(raw, "C:\\Sim\\zelvane.exe");
}

}  // namespace
