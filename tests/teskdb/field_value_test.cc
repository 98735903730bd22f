// The value rules on teskdb's own codecs, in-process: every byte value of a text
// survives Windows-1252 and back; floats of random bits come back with the same bits
// from their shortest form; integers are refused exactly past the limits of their
// width; hex stands in for any field; and a text that reads as hex is written as hex,
// so that it reads back as the same bytes.

#include "teskdb/field_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "teskdb/columns.h"
#include "teskdb/windows1252.h"

using namespace teskar;

namespace {

// Builds a column by hand, so the codecs run without a table definition. The offset defaults to 0,
// so the field starts at the record's first byte and a test's buffer need only be as long as the
// width.
Column MakeColumn(ValueKind kind, int width, int offset = 0) {
  Column c;
  c.name = "test";
  c.offset = offset;
  c.width = width;
  c.kind = kind;
  return c;
}

// Leaves the value's type at its default, which the tests use for a string such as CSV gives. A
// test that wants a JSON number sets the type afterwards.
InputValue Given(const std::string& text) {
  InputValue v;
  v.text = text;
  return v;
}

TEST(TeskdbValues, EveryTextByteSurvivesWindows1252AndBack) {
  std::vector<uint8_t> bytes;
  // Starts at 1 because a zero byte has no place in a text: the next test expects one to be
  // refused on the way back.
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<uint8_t>(b));
  std::string utf8;
  AppendUtf8FromWindows1252(bytes.data(), bytes.size(), &utf8);
  std::string back;
  std::string error;
  ASSERT_TRUE(AppendWindows1252FromUtf8(utf8, &back, &error)) << error;
  // The chars of `back` may be signed, so they are copied into unsigned bytes before they are
  // compared with the 255 that went in.
  EXPECT_TRUE(std::vector<uint8_t>(back.begin(), back.end()) == bytes);

  // Fixes the UTF-8 itself, which a round trip alone would not: two wrong mappings that undo each
  // other would pass above. Byte 0x9F is U+0178, so C5 B8, while 0x81, without a character of its
  // own, becomes the control U+0081, so C2 81.
  struct Case {
    uint8_t byte;
    const char* utf8;
  } cases[] = {
      {0x41, "A"},        {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x81, "\xC2\x81"}, {0x8D, "\xC2\x8D"},     {0x8F, "\xC2\x8F"}, {0x90, "\xC2\x90"},
      {0x9D, "\xC2\x9D"},  // the five the code page leaves out
      {0x9F, "\xC5\xB8"}, {0xA0, "\xC2\xA0"},     {0xE9, "\xC3\xA9"}, {0xFF, "\xC3\xBF"},
  };
  for (const Case& c : cases) {
    std::string shown;
    AppendUtf8FromWindows1252(&c.byte, 1, &shown);
    EXPECT_EQ(shown, c.utf8) << int{c.byte};
  }
}

TEST(TeskdbValues, TextsWithoutAWindows1252FormAreRefused) {
  // The last entry needs its explicit length of 3. Built from the literal alone it would end at
  // the zero byte and be a plain "a", which has a Windows-1252 form.
  const std::string cases[] = {
      "\xC2\x80",          // U+0080: 0x80 is the euro sign, not this
      "\xE4\xB8\xAD",      // a CJK character
      "\xF0\x9F\x98\x80",  // beyond the basic plane
      "\xC3",              // cut short
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // a surrogate
      std::string("a\0b", 3),
  };
  for (const std::string& text : cases) {
    std::string out;
    std::string error;
    EXPECT_FALSE(AppendWindows1252FromUtf8(text, &out, &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(TeskdbValues, FloatsReadBackToTheSameBits) {
  // Random bit patterns, so subnormals, huge and tiny values all come up; those that
  // are not finite become hex, and hex reads back too.
  const uint32_t seed = 20261225;
  // The generator's sequence is fixed by the C++ standard, so the same seed gives the same values
  // on every run and a failure can be repeated.
  std::mt19937_64 random(seed);
  for (int i = 0; i < 20000; ++i) {
    // Even rounds test doubles and odd rounds floats, 10000 of each. A float takes the first four
    // of the eight random bytes, and the rest are neither decoded nor compared.
    const int width = i % 2 == 0 ? 8 : 4;
    uint8_t record[8];
    uint64_t bits = random();
    memcpy(record, &bits, sizeof record);
    Column column = MakeColumn(ValueKind::kFloat, width);
    ValueText value;
    DecodeField(column, record, &value);
    uint8_t back[8] = {};
    std::string error;
    ASSERT_TRUE(EncodeField(column, Given(value.text), back, &error))
        << "seed " << seed << ": " << value.text << ": " << error;
    // Compares bytes, not numbers: as numbers 0 and -0 would count as equal, and a NaN would
    // differ even from itself.
    ASSERT_EQ(memcmp(record, back, static_cast<size_t>(width)), 0)
        << "seed " << seed << ", value " << value.text;
  }
  // The shortest text that still reads back, with no padding: 100 has neither point nor exponent,
  // 1e20 switches to exponent form, and negative zero keeps its sign.
  struct Case {
    double value;
    const char* shown;
  } cases[] = {{0.1, "0.1"}, {-0.0, "-0"}, {1e20, "1e+20"}, {123456.5, "123456.5"}, {100, "100"}};
  for (const Case& c : cases) {
    uint8_t record[8];
    memcpy(record, &c.value, 8);
    ValueText value;
    DecodeField(MakeColumn(ValueKind::kFloat, 8), record, &value);
    EXPECT_EQ(value.text, c.shown);
    EXPECT_TRUE(value.number);
  }
  // A NaN has no decimal text, so it must come out as hex with `number` cleared, where the finite
  // values above have it set.
  const double nan = std::nan("");
  uint8_t record[8];
  memcpy(record, &nan, 8);
  ValueText value;
  DecodeField(MakeColumn(ValueKind::kFloat, 8), record, &value);
  EXPECT_EQ(value.text.compare(0, 2, "0x"), 0) << value.text;
  EXPECT_FALSE(value.number);
}

TEST(TeskdbValues, IntegersAreRefusedExactlyPastTheirWidth) {
  struct Case {
    ValueKind kind;
    int width;
    const char* text;
    bool fits;
  } cases[] = {
      {ValueKind::kInt, 1, "-128", true},
      {ValueKind::kInt, 1, "-129", false},
      {ValueKind::kInt, 1, "127", true},
      {ValueKind::kInt, 1, "128", false},
      {ValueKind::kInt, 2, "-32768", true},
      {ValueKind::kInt, 2, "32768", false},
      {ValueKind::kInt, 4, "-2147483648", true},
      {ValueKind::kInt, 4, "2147483647", true},
      {ValueKind::kInt, 4, "-2147483649", false},
      {ValueKind::kInt, 8, "-9223372036854775808", true},
      {ValueKind::kInt, 8, "9223372036854775807", true},
      {ValueKind::kInt, 8, "9223372036854775808", false},
      {ValueKind::kInt, 8, "-9223372036854775809", false},
      {ValueKind::kUint, 1, "255", true},
      {ValueKind::kUint, 1, "256", false},
      {ValueKind::kUint, 1, "-1", false},
      {ValueKind::kUint, 1, "-0", true},
      {ValueKind::kUint, 8, "18446744073709551615", true},
      {ValueKind::kUint, 8, "18446744073709551616", false},
      {ValueKind::kInt, 4, " 42 ", true},
      {ValueKind::kInt, 4, "+42", true},
      {ValueKind::kInt, 4, "4 2", false},
      {ValueKind::kInt, 4, "0x2a000000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + std::to_string(c.width) + " " + c.text);
    Column column = MakeColumn(c.kind, c.width);
    uint8_t record[8] = {};
    std::string error;
    EXPECT_EQ(EncodeField(column, Given(c.text), record, &error), c.fits) << error;
    // A refused value leaves nothing to read back, so only accepted ones go on to the decoding
    // check.
    if (!c.fits) continue;
    ValueText value;
    DecodeField(column, record, &value);
    // Works out the text decoding should give from the text put in. Outer spaces and a plus sign
    // are dropped, so " 42 " becomes "42". An integer has no negative zero, so "-0" reads back as
    // "0". The hex gives the bytes 2A 00 00 00, lowest first, which is 42.
    std::string trimmed = c.text;
    trimmed.erase(0, trimmed.find_first_not_of(" +"));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    if (trimmed == "-0") trimmed = "0";
    if (trimmed == "0x2a000000") trimmed = "42";
    EXPECT_EQ(value.text, trimmed);
  }
}

TEST(TeskdbValues, HexStandsForTheBytesOfAnyField) {
  struct Case {
    ValueKind kind;
    int width;
    const char* text;
    // An accepted row lists the whole width, zero padding included, so an empty list is free to
    // mean refusal. The refused rows have an odd number of digits, four bytes for a width of
    // three, and digits without the 0x prefix.
    std::vector<uint8_t> bytes;  // empty: refused
  } cases[] = {
      {ValueKind::kText, 4, "0x41", {0x41, 0, 0, 0}},
      {ValueKind::kFloat, 4, "0x0000c07f", {0, 0, 0xC0, 0x7F}},  // a NaN
      {ValueKind::kHex, 3, "0XaBcDeF", {0xAB, 0xCD, 0xEF}},
      {ValueKind::kHex, 3, "0x", {0, 0, 0}},
      {ValueKind::kHex, 3, "", {0, 0, 0}},
      {ValueKind::kHex, 3, "0x123", {}},
      {ValueKind::kHex, 3, "0x01020304", {}},
      {ValueKind::kHex, 3, "12", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t record[8];
    // Filling with 0xEE shows that a short value clears the rest of its field. "0x41" in four
    // bytes must give 41 00 00 00; if the encoder wrote only the bytes given, 0xEE would remain
    // after the first.
    memset(record, 0xEE, sizeof record);
    std::string error;
    bool ok = EncodeField(MakeColumn(c.kind, c.width), Given(c.text), record, &error);
    EXPECT_EQ(ok, !c.bytes.empty()) << error;
    if (ok) {
      EXPECT_EQ(std::vector<uint8_t>(record, record + c.width), c.bytes);
    }
  }
}

TEST(TeskdbValues, TextThatReadsAsHexIsWrittenAsHex) {
  // Shown as plain text this would be "0x41", which reads back as the single byte 0x41. The hex
  // form covers all eight bytes, so the 'g' (0x67) behind the terminator is kept as well.
  const uint8_t record[8] = {'0', 'x', '4', '1', 0, 'g', 0, 0};
  Column column = MakeColumn(ValueKind::kText, 8);
  ValueText value;
  DecodeField(column, record, &value);
  EXPECT_EQ(value.text, "0x3078343100670000");
  uint8_t back[8] = {};
  std::string error;
  ASSERT_TRUE(EncodeField(column, Given(value.text), back, &error));
  EXPECT_EQ(memcmp(record, back, 8), 0);
}

TEST(TeskdbValues, RepeatedTagsAreNamedByOffset) {
  DbDefinition definition;
  definition.count = 4;
  const char* tags[] = {"akey", "anam", "akey", ""};
  // Offsets run 0, 8, 16, 24. The first "akey" keeps its plain name, the second adds its offset
  // and becomes "akey@16", and the field with an empty tag has only its offset, "@24".
  for (int i = 0; i < 4; ++i) {
    definition.fields[i].tag = DbTag(tags[i]);
    definition.fields[i].offset = 8 * i;
    definition.fields[i].width = 8;
    definition.fields[i].type = 'C';
  }
  EXPECT_EQ(FieldName(definition, 0), "akey");
  EXPECT_EQ(FieldName(definition, 1), "anam");
  EXPECT_EQ(FieldName(definition, 2), "akey@16");
  EXPECT_EQ(FieldName(definition, 3), "@24");
}

}  // namespace

namespace {

// The wording of a value's fault does not depend on whether CSV (a string) or JSON
// (a number) gave it: one text each for out of range, not finite and not whole.
TEST(TeskdbValues, EachFaultHasOneWordingInCsvAndJson) {
  // `stored` counts only where `error` is empty. Among the floats, 1e-400 must be refused rather
  // than rounded to zero, and 1e39 lies above the largest 4-byte float, about 3.4e38.
  struct Case {
    const char* name;
    ValueKind kind;
    int width;
    const char* text;
    bool jsonNumber;    // given as a JSON number rather than a string
    const char* error;  // "" when the value is taken
    uint64_t stored;    // then, the field's bytes as a number
  } cases[] = {
      {"exponent past an int, CSV", ValueKind::kInt, 4, "1e30", false,
       "1e30 does not fit a 4-byte signed integer", 0},
      {"exponent past an int, JSON", ValueKind::kInt, 4, "1e30", true,
       "1e30 does not fit a 4-byte signed integer", 0},
      {"a fraction, CSV", ValueKind::kInt, 4, "2.5", false, "\"2.5\" is not a whole number", 0},
      {"a fraction, JSON", ValueKind::kInt, 4, "2.5", true, "\"2.5\" is not a whole number", 0},
      {"a whole value in exponent form", ValueKind::kInt, 2, "1.5e3", true, "", 1500},
      {"a whole value with a point", ValueKind::kUint, 1, "200.000", false, "", 200},
      {"a huge exponent costs nothing", ValueKind::kInt, 8, "1e999999999", false,
       "1e999999999 does not fit a 8-byte signed integer", 0},
      {"too small for a double", ValueKind::kFloat, 8, "1e-400", false,
       "1e-400 does not fit a 8-byte float", 0},
      {"too large for a float", ValueKind::kFloat, 4, "1e39", true,
       "1e39 does not fit a 4-byte float", 0},
      {"an infinity", ValueKind::kFloat, 8, "inf", false,
       "inf is not finite (give such a value in hex)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Column column = MakeColumn(c.kind, c.width);
    InputValue value = Given(c.text);
    // Marks the value as a JSON number with a point or exponent, even where the column holds
    // integers. The column's kind, not the input's type, decides whether 1.5e3 is taken as 1500.
    if (c.jsonNumber) value.type = InputValue::Type::kFloat;
    uint8_t record[8] = {};
    std::string error;
    const bool taken = EncodeField(column, value, record, &error);
    // Checked for accepted values too, so a success must leave the message empty.
    EXPECT_EQ(error, c.error);
    if (*c.error == '\0') {
      ASSERT_TRUE(taken);
      uint64_t stored = 0;
      // The lowest byte is stored first, so the loop runs from the last byte down. For 1500 the
      // field holds DC 05: 0x05 comes first, then 0x05DC.
      for (int i = c.width - 1; i >= 0; --i) stored = (stored << 8) | record[i];
      EXPECT_EQ(stored, c.stored);
    }
  }
}

TEST(TeskdbValues, MessagesEscapeAndCutTextsFromInput) {
  Column column = MakeColumn(ValueKind::kInt, 4);
  uint8_t record[4] = {};
  std::string error;
  // The escape character and the line break must appear in the message as visible \x1b and \n, so
  // a value from an input file cannot colour the terminal or split the line.
  EXPECT_FALSE(EncodeField(column, Given("\x1b[31mred\n"), record, &error));
  EXPECT_EQ(error, "\"\\x1b[31mred\\n\" is not a whole number");
  // Of the 100000 characters the message keeps the first 80, then dots inside the closing quote.
  // `error` still holds the earlier message here, so the exact match also shows that a new fault
  // replaces the old text rather than adding to it.
  EXPECT_FALSE(EncodeField(column, Given(std::string(100000, 'x')), record, &error));
  EXPECT_EQ(error, "\"" + std::string(80, 'x') + "...\" is not a whole number");
}

}  // namespace
