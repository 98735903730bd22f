// Texts from input as messages show them, in-process: control characters of both
// ranges and bytes that are not UTF-8 escaped, long texts cut after 80 characters
// (never inside a character); and the nearest command to a mistyped one.

#include "teskdb/shown_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "teskdb/command_names.h"

namespace {

TEST(TeskdbShownText, ControlsAndBrokenBytesAreEscapedAndLongTextsCut) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "KSEA", "KSEA"},
      {"line ends and tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"an escape sequence", "\x1b[2J", "\\x1b[2J"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"a C1 control",
       "a\xC2\x9B"
       "b",
       "a\\u009bb"},
      {"not UTF-8", "a\xE9z", "a\\xe9z"},
      {"UTF-8 kept", "A\xC3\xA9rodrome \xE2\x82\xAC", "A\xC3\xA9rodrome \xE2\x82\xAC"},
      {"80 characters stay whole", std::string(80, 'k'), std::string(80, 'k')},
      {"81 are cut", std::string(81, 'k'), std::string(80, 'k') + "..."},
      {"cut between characters", std::string(79, 'k') + "\xC3\xA9\xC3\xA9",
       std::string(79, 'k') + "\xC3\xA9..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShownText(c.text), c.shown);
  }
}

// Whatever the bytes, what a message shows holds no control character of either
// range and stays short.
TEST(TeskdbShownText, RandomBytesNeverReachAMessageRaw) {
  const unsigned seed = 25;
  std::mt19937 random(seed);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 200, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    const std::string shown = ShownText(text);
    for (size_t i = 0; i < shown.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(shown[i]);
      ASSERT_FALSE(c < 0x20 || c == 0x7F) << "seed " << seed << ", round " << round;
      if (c == 0xC2 && i + 1 < shown.size()) {
        ASSERT_GE(static_cast<unsigned char>(shown[i + 1]), 0xA0) << "round " << round;
      }
    }
    // At most 80 characters, each at most 6 bytes as shown, and "...".
    ASSERT_LE(shown.size(), 80u * 6 + 3) << "round " << round;
  }
}

TEST(TeskdbShownText, AMistypedCommandNamesTheNearestOne) {
  struct Case {
    const char* typed;
    const char* nearest;
  } cases[] = {
      {"dmup", "dump"},     {"Tables", "tables"}, {"makedex", "make-dex"},
      {"veryfy", "verify"}, {"shwo", "show"},     {"dif", "diff"},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestCommand(c.typed), c.nearest) << c.typed;
  EXPECT_FALSE(IsCommandName("Tables"));
  EXPECT_TRUE(IsCommandName("make-dex"));
}

}  // namespace
