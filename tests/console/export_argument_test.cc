// The argument as the run receives it: at most 511 characters, only space characters
// trimmed from either end, blanks inside kept, and nothing at all for blanks only.

#include "console/export_argument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TrimExportArgument, CutsTo511AndTrimsOnlySpaces) {
  const std::string a600(600, 'a');
  struct Case {
    const char* name;
    std::string argument;
    bool given;  // false: nothing but blanks
    std::string trimmed;
  } cases[] = {
      {"plain name", "x.dex", true, "x.dex"},
      {"blanks before and after", "   x.dex   ", true, "x.dex"},
      {"blanks inside kept", "  my file.dex ", true, "my file.dex"},
      {"tabs are not trimmed", "\tx.dex\t", true, "\tx.dex\t"},
      {"tab after trailing blanks", "x.dex  \t", true, "x.dex  \t"},
      {"empty", "", false, ""},
      {"blanks only", "     ", false, ""},
      {"single character", "x", true, "x"},
      {"511 characters whole", std::string(511, 'b'), true, std::string(511, 'b')},
      {"600 characters cut to 511", a600, true, a600.substr(0, 511)},
      {"cut before trimming", std::string(511, ' ') + "x.dex", false, ""},
      {"blanks cut away at the end", " " + std::string(509, 'c') + "  yyy", true,
       std::string(509, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[kExportArgumentSize];
    memset(buffer, 'Z', sizeof buffer);
    const char* text = TrimExportArgument(c.argument.c_str(), buffer);
    ASSERT_EQ(text != nullptr, c.given);
    if (text == nullptr) continue;
    EXPECT_EQ(std::string(text), c.trimmed);
    EXPECT_GE(text, buffer);
    EXPECT_LT(text, buffer + kExportArgumentSize);
    EXPECT_EQ(buffer[kExportArgumentSize - 1], '\0');  // cleared, so always terminated
  }
}

}  // namespace
