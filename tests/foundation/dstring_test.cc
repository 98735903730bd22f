// The string type: where texts live (inline up to 7 characters, exactly sized heap
// buffers beyond), signed comparisons and words. Then cut and delete clamping with
// their reset of counter and precision, number formatting, placeholders, and what is
// left when no memory can be had.

#include "foundation/dstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/dstring_list.h"
#include "tests/foundation/allocation_failure.h"

using namespace teskar;

namespace {

// Builds the text from the stored length instead of stopping at the terminator, so a length that
// disagrees with the characters shows up in the comparison.
std::string Text(const DString& s) { return std::string(s.CStr(), s.GetLength()); }

TEST(DStringStorage, ShortTextsStayInlineLongOnesGetExactBuffers) {
  struct Case {
    const char* name;
    const char* text;
    // 0 means the text lies inline. A heap buffer has room for the text and its terminator, so
    // eight characters give 9.
    int32_t capacity;
  } cases[] = {
      {"empty", "", 0},
      {"seven characters", "abcdefg", 0},
      {"eight characters", "abcdefgh", 9},
      {"twenty characters", "abcdefghijklmnopqrst", 21},
  };
  for (const Case& c : cases) {
    DString s(c.text);
    EXPECT_EQ(Text(s), c.text) << c.name;
    EXPECT_EQ(s.GetLength(), static_cast<int32_t>(strlen(c.text))) << c.name;
    EXPECT_EQ(s.GetCapacity(), c.capacity) << c.name;
    EXPECT_EQ(s.CStr()[s.GetLength()], '\0') << c.name;
  }
}

TEST(DStringStorage, AppendCrossingSevenCharactersMovesToAnExactHeapBuffer) {
  DString s("abcdefg");
  EXPECT_EQ(s.GetCapacity(), 0);
  // Eight characters and the terminator no longer fit inline, so the text moves to a buffer of 9.
  // The next append replaces that with one of 11 and keeps no reserve.
  s.Append('h');
  EXPECT_EQ(Text(s), "abcdefgh");
  EXPECT_EQ(s.GetCapacity(), 9);
  s.Append("ij");
  EXPECT_EQ(Text(s), "abcdefghij");
  EXPECT_EQ(s.GetCapacity(), 11);
  // An empty text, a zero character and a null pointer all append nothing and leave the buffer
  // alone.
  s.Append("");
  s.Append('\0');
  s.Append(static_cast<const char*>(nullptr));
  EXPECT_EQ(Text(s), "abcdefghij");
  EXPECT_EQ(s.GetCapacity(), 11);
}

TEST(DStringStorage, AppendingItselfReadsTheOldTextBeforeReplacingIt) {
  DString s("abcd");
  // Source and target are the same object. The result has eight characters and needs a new buffer,
  // and the old text must be read before it is given up.
  s.Append(s);
  EXPECT_EQ(Text(s), "abcdabcd");
  EXPECT_EQ(s.GetCapacity(), 9);
  s.Append(s);
  EXPECT_EQ(Text(s), "abcdabcdabcdabcd");
  // The pointer leads to the last four of the sixteen characters in the string's own buffer, so
  // releasing that buffer first would leave nothing valid to read.
  s += s.CStr() + 12;
  EXPECT_EQ(Text(s), "abcdabcdabcdabcdabcd");
}

TEST(DStringStorage, TruncatingCopyMovesShortCutsInlineAndKeepsLongBuffers) {
  const DString source("abcdefghijkl");  // capacity 13
  struct Case {
    const char* name;
    int32_t n;
    const char* text;
    int32_t capacity;
  } cases[] = {
      {"cut to seven goes inline", 7, "abcdefg", 0},
      {"cut to zero", 0, "", 0},
      {"negative counts as zero", -3, "", 0},
      {"cut to eight keeps the copied buffer", 8, "abcdefgh", 13},
      {"longer than the text", 40, "abcdefghijkl", 13},
  };
  for (const Case& c : cases) {
    // The copy starts from the source's capacity of 13. Up to seven remaining characters go
    // inline; from eight on the large buffer stays, although 9 would do.
    DString cut(source, c.n);
    EXPECT_EQ(Text(cut), c.text) << c.name;
    EXPECT_EQ(cut.GetCapacity(), c.capacity) << c.name;
  }
  // A copy takes over the size of the source's buffer, not the length.
  DString cut(source, 9);
  DString copy(cut);
  EXPECT_EQ(Text(copy), "abcdefghi");
  EXPECT_EQ(copy.GetCapacity(), 13);
  // The caller owns the returned array and has to release it with delete[].
  char* c = copy.NewCString();
  EXPECT_STREQ(c, "abcdefghi");
  delete[] c;
}

TEST(DStringAssign, NullOrEmptyGivesTheEmptyTextWithCounterOne) {
  // The cast gives both entries the same type, which the braces need to form one list.
  for (const char* text : {static_cast<const char*>(nullptr), ""}) {
    DString s("<<1>><<2>><<3>> and more");
    // Two calls move the counter to 3. Had Assign not set it back to 1, the later Arg would look
    // for <<3>> and leave the new <<1>> unfilled.
    s.Arg("x").Arg("y");
    s.Assign(text);
    EXPECT_EQ(Text(s), "");
    EXPECT_EQ(s.GetCapacity(), 0);
    s.Append("<<1>>");  // Append keeps the counter
    s.Arg("z");
    EXPECT_EQ(Text(s), "z");
  }
}

TEST(DStringAssign, OwnTextChangesNothingAndInnerTextIsCopiedFirst) {
  DString own("<<1>> <<2>> 0123");
  own.Arg("a");  // counter 2
  // Being assigned its own text, by pointer or as an object, must be recognised as no change.
  // Treating it as a new text would put the counter back to 1, and <<2>> would stay unfilled.
  own.Assign(own.CStr());
  own.Assign(own);
  EXPECT_EQ(Text(own), "a <<2>> 0123");
  own.Arg("b");  // the counter stayed at 2
  EXPECT_EQ(Text(own), "a b 0123");

  DString s("0123456789abc");
  // The source lies inside the buffer that is being replaced, so it is copied before that buffer
  // is released. Ten characters remain, giving a capacity of 11.
  s.Assign(s.CStr() + 3);
  EXPECT_EQ(Text(s), "3456789abc");
  EXPECT_EQ(s.GetCapacity(), 11);
  // The same overlap, but now the five remaining characters fit inline and the heap buffer is
  // given up.
  s = s.CStr() + 5;
  EXPECT_EQ(Text(s), "89abc");
  EXPECT_EQ(s.GetCapacity(), 0);
}

TEST(DStringAssign, CopiesTakeCounterAndPrecisionButNotTheHexFlag) {
  // A precision of 1 gives 1.5 here. The copy shows that it inherited this by writing 2.5 rather
  // than 2.500000, and shows the counter of 2 by filling <<2>>.
  DString source(1.5f, 1);
  source.Append(" <<1>> <<2>>");
  source.Arg("a");  // counter 2
  DString copy(source);
  EXPECT_EQ(Text(copy), "1.5 a <<2>>");
  copy.Append(2.5f);
  copy.Arg("b");
  EXPECT_EQ(Text(copy), "1.5 a b2.5");

  DString hex(255, true);
  DString hexCopy(hex);
  // Copy and assignment both start with a clear flag, so 15 is appended in decimal. The original
  // still writes F.
  hexCopy.Append(15);
  EXPECT_EQ(Text(hexCopy), "FF15");
  DString assigned("x");
  assigned = hex;
  assigned.Append(15);
  EXPECT_EQ(Text(assigned), "FF15");
  hex.Append(15);
  EXPECT_EQ(Text(hex), "FFF");
}

// As a signed byte 0xE9 is -23 and lies below every ASCII character. The brackets [ and { are 32
// apart just like the two cases of a letter, so folding must check for letters first.
TEST(DStringCompare, BytesCompareSignedWithOptionalCaseFolding) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    bool caseSensitive;
    int expected;
  } cases[] = {
      {"case folded equal", "abc", "ABC", false, 0},
      {"lower after upper", "abc", "ABC", true, 1},
      {"prefix first", "ab", "abc", true, -1},
      {"longer after", "abc", "ab", true, 1},
      {"0xE9 below a", "\xE9", "a", true, -1},
      {"0xE9 below a folded", "\xE9", "A", false, -1},
      {"empty equal", "", "", true, 0},
      {"only letters fold", "[", "{", false, -1},
      {"first difference decides", "abz", "abcd", true, 1},
  };
  for (const Case& c : cases) {
    DString a(c.a);
    EXPECT_EQ(a.Compare(c.b, c.caseSensitive), c.expected) << c.name << " (text)";
    EXPECT_EQ(a.Compare(DString(c.b), c.caseSensitive), c.expected) << c.name;
  }
  // A null text compares like an empty one.
  EXPECT_EQ(DString("").Compare(static_cast<const char*>(nullptr), true), 0);
  EXPECT_EQ(DString("a").Compare(static_cast<const char*>(nullptr), true), 1);
}

// The end of a text takes part in the comparison as long as it lies within n. So ab is below abc
// for 3 but equal for 2, where the third character is not reached. A huge n must still stop at the
// end of both texts.
TEST(DStringCompare, CompareNStopsAfterNCharacters) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    uint32_t n;
    bool caseSensitive;
    int expected;
  } cases[] = {
      {"equal first three", "abcdef", "abcxyz", 3, true, 0},
      {"differs at the fourth", "abcdef", "abcxyz", 4, true, -1},
      {"nothing compared", "abc", "xyz", 0, true, 0},
      {"shorter within n", "ab", "abc", 3, true, -1},
      {"shorter at n", "ab", "abc", 2, true, 0},
      {"folded", "ABCx", "abcy", 3, false, 0},
      {"huge n", "abc", "abc", 0xFFFFFFFFu, true, 0},
  };
  for (const Case& c : cases) {
    DString a(c.a);
    EXPECT_EQ(a.CompareN(c.b, c.n, c.caseSensitive), c.expected) << c.name;
    EXPECT_EQ(a.CompareN(DString(c.b), c.n, c.caseSensitive), c.expected) << c.name;
  }
}

TEST(DStringCompare, RelationalOperationsAreCaseSensitiveAndSigned) {
  const DString low("ABC");
  const DString high("abc");
  const DString accent("\xE9");
  EXPECT_TRUE(low.IsLess(high));
  EXPECT_TRUE(low < high);
  EXPECT_TRUE(high > low);
  // The operators share the signed order of Compare, so 0xE9 does not sort after the letters as it
  // would by unsigned value.
  EXPECT_TRUE(accent < "a");  // signed: 0xE9 is below 'a'
  EXPECT_TRUE(low <= "ABC");
  EXPECT_TRUE(low >= "ABC");
  EXPECT_TRUE(low == "ABC");
  EXPECT_TRUE(low != high);
  EXPECT_FALSE(low == high);
  EXPECT_FALSE(high <= low);
  EXPECT_FALSE(low >= high);
  EXPECT_TRUE(high.IsGreaterOrEqual(low));
  EXPECT_TRUE(low.IsLessOrEqual(high));
  EXPECT_TRUE(DString("x").IsNotEqual("X"));
}

TEST(DStringSearch, FindGivesMinusTwoAndCharAtGivesZeroOutside) {
  const DString s("hello");
  EXPECT_EQ(s.Find('l'), 2);
  EXPECT_EQ(s.Find('h'), 0);
  EXPECT_EQ(s.Find('z'), -2);
  // The terminator is not part of the text, so searching for it fails like any other absent
  // character.
  EXPECT_EQ(s.Find('\0'), -2);
  EXPECT_EQ(DString("").Find('a'), -2);
  struct Case {
    // Position 5 is where the terminator stands, and everything further out or negative gives the
    // same zero character, so the caller needs no range check.
    int32_t position;
    char expected;
  } cases[] = {{0, 'h'}, {4, 'o'}, {5, '\0'}, {6, '\0'}, {1000, '\0'}, {-1, '\0'}};
  for (const Case& c : cases) EXPECT_EQ(s.CharAt(c.position), c.expected) << c.position;
}

TEST(DStringCase, OnlyAsciiLettersChange) {
  // 0xE9 and 0xC9 are 32 apart, like the two cases of a letter, and must still not be converted.
  // The blank after them also ends the escape, which would otherwise swallow the digit 0.
  DString s("aBz{@\xE9\xC9 0~");
  s.ToUpper();
  EXPECT_EQ(Text(s), "ABZ{@\xE9\xC9 0~");
  s.ToLower();
  EXPECT_EQ(Text(s), "abz{@\xE9\xC9 0~");
  // A text too long to be inline, so the conversion is checked in a heap buffer too.
  DString longer("Mixed Case Archive.EPD");
  longer.ToUpper();
  EXPECT_EQ(Text(longer), "MIXED CASE ARCHIVE.EPD");
}

TEST(DStringWords, NextTokenDropsExactlyOneBlank) {
  DString s("ab  cd");
  // The word and one blank after it are cut off. The second blank then leads the rest, so the next
  // call gives an empty word before cd is reached.
  EXPECT_EQ(Text(s.NextToken()), "ab");
  EXPECT_EQ(Text(s), " cd");
  EXPECT_EQ(Text(s.NextToken()), "");
  EXPECT_EQ(Text(s), "cd");
  DString token("old");
  // This form replaces the old content of the given string instead of returning a new one.
  s.NextToken(&token);
  EXPECT_EQ(Text(token), "cd");
  EXPECT_EQ(Text(s), "");
  EXPECT_EQ(Text(s.NextToken()), "");
  EXPECT_EQ(Text(s), "");

  // Tab, line feed, carriage return and space all separate words. Every call takes at least one
  // character off a text that is not empty, so the loop ends.
  DString blanks("one\ttwo\nthree\rfour five");
  std::vector<std::string> tokens;
  while (blanks.GetLength() > 0) tokens.push_back(Text(blanks.NextToken()));
  EXPECT_EQ(tokens, (std::vector<std::string>{"one", "two", "three", "four", "five"}));
}

TEST(DStringWords, SplitAppendsEveryWordAndNoEmptyEntries) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"two blanks", "ab  cd", {"ab", "cd"}},
      {"leading and trailing blanks", " \tx\r\ny  ", {"x", "y"}},
      {"empty", "", {}},
      {"only blanks", "   ", {}},
      {"one long word", "database\\airport.dbd", {"database\\airport.dbd"}},
  };
  for (const Case& c : cases) {
    DStringList list;
    // An entry put in beforehand shows that Split appends and does not clear the list; the words
    // it adds start at position 2.
    list.Append(new DString("first"));
    const DString s(c.text);
    s.Split(&list);
    EXPECT_EQ(Text(s), c.text) << c.name;
    std::vector<std::string> words;
    for (uint16_t p = 2; p <= list.Count(); ++p) words.push_back(Text(*list.At(p)));
    EXPECT_EQ(words, c.words) << c.name;
  }
}

TEST(DStringCut, SubstringClampsItsEnd) {
  // Both ends are inclusive and counted from 0, so 1 to 2 of hello is el. An end of -1 or beyond
  // the text means the last character, and a start after the end selects nothing, so nothing is
  // removed.
  struct Case {
    const char* name;
    int32_t start;
    int32_t end;
    bool remove;
    const char* result;
    const char* left;
  } cases[] = {
      {"to the end", 1, -1, false, "ello", "hello"},
      {"start past the end", 5, 9, false, "", "hello"},
      {"remove the middle", 1, 2, true, "el", "hlo"},
      {"start after end", 3, 1, true, "", "hello"},
      {"end far beyond", 0, 100, false, "hello", "hello"},
      {"one character", 4, 4, false, "o", "hello"},
      {"remove to the end", 2, -1, true, "llo", "he"},
      {"remove with end beyond", 3, 50, true, "lo", "hel"},
  };
  for (const Case& c : cases) {
    DString s("hello");
    EXPECT_EQ(Text(s.Substring(c.start, c.end, c.remove)), c.result) << c.name;
    EXPECT_EQ(Text(s), c.left) << c.name;
  }
}

TEST(DStringCut, DeleteClampsItsEnd) {
  struct Case {
    const char* name;
    const char* text;
    int32_t start;
    int32_t end;
    const char* left;
  } cases[] = {
      {"first character", "xhello", 0, 0, "hello"},
      {"start after end", "xhello", 3, 1, "xhello"},
      {"to the end", "xhello", 2, -1, "xh"},
      {"end beyond", "xhello", 1, 100, "x"},
      {"long text shrinks inline", "0123456789", 2, 5, "016789"},
      {"long text stays long", "0123456789abcdef", 0, 1, "23456789abcdef"},
      {"empty text", "", 0, -1, ""},
  };
  for (const Case& c : cases) {
    DString s(c.text);
    s.Delete(c.start, c.end);
    EXPECT_EQ(Text(s), c.left) << c.name;
    // Unlike the truncating copy, Delete leaves an exact capacity: 14 remaining characters give
    // 15, and 6 remaining characters move inline and give 0.
    const int32_t expectedCapacity = s.GetLength() >= 8 ? s.GetLength() + 1 : 0;
    EXPECT_EQ(s.GetCapacity(), expectedCapacity) << c.name;
  }
}

TEST(DStringCut, DeleteResetsCounterAndPrecisionButKeepsTheHexFlag) {
  DString unchanged(2.5f, 2);  // "2.50"
  // The start lies after the end, so nothing is deleted and the precision of 2 survives for the
  // next number.
  unchanged.Delete(3, 1);
  unchanged.Append(1.5f);
  EXPECT_EQ(Text(unchanged), "2.501.50");

  DString deleted(2.5f, 2);
  // Taking off the 2 leaves .50 and puts the precision back to its default, so the next number
  // gets six decimals.
  deleted.Delete(0, 0);
  deleted.Append(1.5f);
  EXPECT_EQ(Text(deleted), ".501.500000");

  DString placeholders("<<1>> <<2>>");
  placeholders.Arg("a");
  EXPECT_EQ(Text(placeholders), "a <<2>>");
  // Even deleting a character far from the placeholder resets the counter. The call with b looks
  // for <<1>>, finds none and moves on to 2, so c is the one that fills <<2>>.
  placeholders.Delete(0, 0);
  placeholders.Arg("b");  // counter back at 1: no <<1>> left
  EXPECT_EQ(Text(placeholders), " <<2>>");
  placeholders.Arg("c");
  EXPECT_EQ(Text(placeholders), " c");

  DString hex(255, true);
  // FF loses one F, and 255 is still appended as FF.
  hex.Delete(0, 0);
  hex.Append(255);
  EXPECT_EQ(Text(hex), "FFF");

  DString cut(2.5f, 2);
  // Substring with removal has the same effect on its source: 50 remains, and the number after it
  // is written with six decimals.
  EXPECT_EQ(Text(cut.Substring(0, 1, true)), "2.");
  cut.Append(1.5f);
  EXPECT_EQ(Text(cut), "501.500000");
}

TEST(DStringCut, TrimsRemoveBlanksThroughDelete) {
  DString left("  \t a b \r\n");
  left.TrimLeft();
  EXPECT_EQ(Text(left), "a b \r\n");
  DString right("  \t a b \r\n");
  right.TrimRight();
  EXPECT_EQ(Text(right), "  \t a b");
  DString blanks(" \t ");
  blanks.TrimRight();
  EXPECT_EQ(Text(blanks), "");

  // There is nothing to trim at either end, so no deletion takes place and the precision of 1
  // stays.
  DString untouched(2.5f, 1);
  untouched.TrimLeft();
  untouched.TrimRight();
  untouched.Append(0.5f);
  EXPECT_EQ(Text(untouched), "2.50.5");
  DString trimmed(2.5f, 1);
  // One trailing blank is enough to trigger a deletion, and with it the loss of the precision: 0.5
  // now comes out as 0.500000.
  trimmed.Append(" ");
  trimmed.TrimRight();
  trimmed.Append(0.5f);
  EXPECT_EQ(Text(trimmed), "2.50.500000");
}

TEST(DStringNumbers, FloatsFollowThePrecision) {
  // A precision of -2 drops trailing zeros and a bare point but must keep the zeros of 10 and 100.
  // Other negative values give six decimals, and 0 rounds 2.75 to 3.
  struct Case {
    float value;
    int16_t precision;
    const char* text;
  } cases[] = {
      {2.5f, -2, "2.5"}, {10.0f, -2, "10"},    {3.0f, -2, "3"},          {100.0f, -2, "100"},
      {0.0f, -2, "0"},   {-1.5f, -2, "-1.5"},  {2.5f, 2, "2.50"},        {2.5f, -1, "2.500000"},
      {2.75f, 0, "3"},   {0.125f, 3, "0.125"}, {-7.0f, -1, "-7.000000"}, {1.0f, -3, "1.000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(DString(c.value, c.precision)), c.text)
        << c.value << " with precision " << c.precision;
    // The number passed here matters only for the precision it brings along. Assigning the text
    // afterwards replaces the 1 but keeps that setting.
    DString appended(1.0f, c.precision);
    appended.Assign("=");
    appended.Append(c.value);
    EXPECT_EQ(Text(appended), std::string("=") + c.text);
    EXPECT_EQ(Text(appended.Concat(c.value)), std::string("=") + c.text + c.text);
  }
  // Many decimals do not fit a small scratch buffer; the text is still whole.
  const std::string many = Text(DString(1.0f, 60));
  EXPECT_EQ(many, "1." + std::string(60, '0'));
  // A value near the top of the float range has 39 digits before the point, so the scratch space
  // must allow for large numbers as well as for many decimals.
  EXPECT_EQ(Text(DString(3.0e38f, -2)).size(), 39u);
}

TEST(DStringNumbers, IntegersFollowTheHexFlagExceptInArg) {
  struct Case {
    int32_t value;
    bool hex;
    const char* text;
  } cases[] = {
      {255, false, "255"}, {255, true, "FF"}, {-1, true, "FFFFFFFF"},
      {-5, false, "-5"},   {0, true, "0"},    {INT32_MIN, false, "-2147483648"},
  };
  for (const Case& c : cases) {
    DString s(c.value, c.hex);
    EXPECT_EQ(Text(s), c.text) << c.value;
    // Assigning a number keeps the flag given to the constructor, so the text is the same as
    // before. Negative values in hex show their 32-bit pattern.
    s.Assign(c.value);
    EXPECT_EQ(Text(s), c.text) << c.value;
  }
  DString hex(255, true);
  EXPECT_EQ(Text(hex.Concat(10)), "FFA");  // formatted with this string's flag
  DString concatenated = hex + 10;
  // Concat and + format with the flag of the left string but return a result without it, so the
  // same 10 is first A and then 10.
  concatenated.Append(10);  // the result itself has a clear flag
  EXPECT_EQ(Text(concatenated), "FFA10");
  DString arg(0, true);
  arg.Assign("<<1>>");
  // Arg writes integers in decimal even though the flag is set.
  arg.Arg(255);
  EXPECT_EQ(Text(arg), "255");
}

TEST(DStringArg, FillsPlaceholdersInCounterOrder) {
  DString s("File ");
  s.Append("<<1>>").Append(" of ").Append("<<2>>");
  s.Arg("a");
  s.Arg(3);
  EXPECT_EQ(Text(s), "File a of 3");
  s.Arg("x");  // no <<3>>: only the counter moves
  EXPECT_EQ(Text(s), "File a of 3");
  s.Append(" <<4>>");
  // The calls with a, 3 and x have moved the counter to 4, so the new placeholder fits this call.
  s.Arg(DString("four"));
  EXPECT_EQ(Text(s), "File a of 3 four");

  // The digits after << are read as a number, and everything up to the next >> is replaced with
  // it, so 1x and 01 both count as 1. 65537 would become 1 if it were cut to 16 bits and must not
  // match. With three brackets the match starts at the second.
  struct Case {
    const char* name;
    const char* text;
    const char* filled;  // after Arg("A")
  } cases[] = {
      {"later placeholder first", "<<2>> <<1>>", "<<2>> A"},
      {"only the first match", "<<1>><<1>>", "A<<1>>"},
      {"too short", "ab", "ab"},
      {"no closing pair", "<<1 and no end", "<<1 and no end"},
      {"closing pair further on", "<<1x>>y", "Ay"},
      {"number too large", "<<65537>>", "<<65537>>"},
      {"leading zero", "<<01>>!", "A!"},
      {"single brackets", "<1>", "<1>"},
      {"three brackets", "<<<1>>", "<A"},
  };
  for (const Case& c : cases) {
    DString t(c.text);
    t.Arg("A");
    EXPECT_EQ(Text(t), c.filled) << c.name;
  }

  DString shortText("ab");
  shortText.Arg("x");  // counter moves even so
  shortText.Append("<<2>>");
  shortText.Arg("y");
  EXPECT_EQ(Text(shortText), "aby");

  DString self("<<1>>x");
  // The argument is the string itself and must be read before the text changes. The inserted <<1>>
  // is not searched again, or the replacement would not end.
  self.Arg(self);
  EXPECT_EQ(Text(self), "<<1>>xx");

  DString message("Rebuilding <<1>> index...");
  message.Arg("AIRPORT.DBI");
  EXPECT_EQ(Text(message), "Rebuilding AIRPORT.DBI index...");
  DString precise(0.0f, 2);
  precise.Assign("<<1>>");
  // A float argument follows the precision of the string it is put into, here 2.
  precise.Arg(1.5f);
  EXPECT_EQ(Text(precise), "1.50");
  DString none("<<1>>");
  // A null argument counts as an empty text: the placeholder disappears.
  none.Arg(static_cast<const char*>(nullptr));
  EXPECT_EQ(Text(none), "");
}

TEST(DStringCopy, CopyToCutsWithoutTerminator) {
  const DString s("hello");
  char buffer[10];
  memset(buffer, '#', sizeof(buffer));
  // The result counts the bytes written, including the terminator when it fits: five characters
  // and one zero give 6.
  EXPECT_EQ(s.CopyTo(buffer, 10), 6);
  EXPECT_STREQ(buffer, "hello");
  memset(buffer, '#', sizeof(buffer));
  EXPECT_EQ(s.CopyTo(buffer, 3), 3);
  // The # in the fourth place shows that nothing was written past the three bytes allowed. Such a
  // result is not a C string, so the caller must go by the returned count.
  EXPECT_EQ(std::string(buffer, 4), "hel#");
  EXPECT_EQ(s.CopyTo(buffer, 0), 0);
  EXPECT_EQ(s.CopyTo(nullptr, 5), 0);

  char* copy = DString("a longer text").NewCString();
  EXPECT_STREQ(copy, "a longer text");
  delete[] copy;
  // Even an empty text gives an array of its own, so the caller can release it without a special
  // case.
  char* empty = DString().NewCString();
  EXPECT_STREQ(empty, "");
  delete[] empty;
}

TEST(DStringOperators, AssignAppendAndConcatForms) {
  DString s;
  s = "abc";
  s += 'd';
  s += "ef";
  s += DString("gh");
  s += 12;
  EXPECT_EQ(Text(s), "abcdefgh12");
  const DString joined = DString("x") + "y" + 'z' + DString("!") + 7;
  EXPECT_EQ(Text(joined), "xyz!7");
  // The value is irrelevant; the string is created for its precision of -2, which both assignments
  // keep.
  DString number(0.0f, -2);
  number = 2.5f;
  EXPECT_EQ(Text(number), "2.5");
  number = 42;
  EXPECT_EQ(Text(number), "42");
  EXPECT_EQ(Text(DString("pi ") + 3.5f), "pi 3.500000");
}

TEST(DStringNoMemory, AssignLeavesEmptyAndAppendLeavesUnchanged) {
  DString longText("abcdefgh");
  DString shortText("abc");
  DString copyTarget("old text that is long");
  DString assignTarget("another old long text");
  {
    testing_alloc::NoMemory noMemory;
    // Nine characters need a larger buffer than the present one. As there is none to be had, the
    // append is dropped whole, not in part.
    longText.Append("i");
    shortText.Append("defg");  // 7 characters still fit inline
    // The old text is not kept when an assignment fails: the string ends up empty and inline,
    // which needs no memory.
    copyTarget.Assign(longText);
    assignTarget.Assign("a new long text");
  }
  EXPECT_EQ(Text(longText), "abcdefgh");
  EXPECT_EQ(Text(shortText), "abcdefg");
  EXPECT_EQ(Text(copyTarget), "");
  EXPECT_EQ(copyTarget.GetCapacity(), 0);
  EXPECT_EQ(Text(assignTarget), "");

  DString deleting("0123456789abcdef");
  DString filling("<<1>>");
  char* cString = nullptr;
  {
    testing_alloc::NoMemory noMemory;
    deleting.Delete(0, 1);  // shrinks in place
    // The filled text would need a heap buffer. Without one the placeholder stays as it was.
    filling.Arg("a long argument");
    // Null reports the failure, so callers have to check the result before using it.
    cString = deleting.NewCString();
  }
  EXPECT_EQ(Text(deleting), "23456789abcdef");
  EXPECT_EQ(Text(filling), "<<1>>");
  EXPECT_EQ(cString, nullptr);
}

}  // namespace
