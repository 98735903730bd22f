// The two ".DBT" readers on the lines a definition file can hold: descriptions,
// blanks inside tags, blank lines, short files, overlong lines and counts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "navdb/db_definition.h"
#include "navdb/table_bytes.h"

using namespace teskar;

namespace {

// Feeds small definition texts to the full reader and the index reader and checks which slots each
// one fills, clears or leaves alone. Read runs the chosen reader twice, on a stream and on a
// stretch inside a larger file, and expects the same result. Prefilled supplies a definition with
// old values in it, which shows where the index reader keeps what a slot held. The full reader
// starts from a cleared definition, so its unfilled slots come out as zero.
enum class Reader { kFull, kIndex };

// Looks at all slots and not just the counted ones, so a reader that leaves something behind the
// count is noticed. Tags compare as four raw bytes because they may hold zeros.
bool SameDefinition(const DbDefinition& a, const DbDefinition& b) {
  if (a.count != b.count) return false;
  for (int i = 0; i < kMaxFields; ++i) {
    const DbField& x = a.fields[i];
    const DbField& y = b.fields[i];
    if (memcmp(x.tag.text, y.tag.text, 4) != 0 || x.offset != y.offset || x.width != y.width ||
        x.type != y.type || strcmp(x.description, y.description) != 0) {
      return false;
    }
  }
  return true;
}

// Runs a reader on `text` through a real stream, and on the same text where it lies
// among other bytes (as the import reads an archive entry): both must read alike.
DbDefinition Read(const std::string& text, Reader reader, const DbDefinition& start = {}) {
  DbDefinition d = start;
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  // Goes back to the start; C also wants a reposition between writing a stream and reading it.
  rewind(f);
  if (reader == Reader::kFull) {
    ReadDefinition(f, &d);
  } else {
    ReadDefinitionForIndex(f, &d);
  }
  fclose(f);

  // Begins from the same values as the first run, so that slots left alone compare equal too.
  DbDefinition where = start;
  FILE* g = tmpfile();
  // "before" and its line end take 7 bytes, hence the offset 7 below. The text behind the entry
  // looks like a count and a field, so a reader that ran past the end would pick up a wrong slot.
  const std::string around = "before\n" + text + "\n9\nafter,1,2,C,x\n";
  fwrite(around.data(), 1, around.size(), g);
  // Written bytes may still sit in the stream's buffer; this puts them into the file before
  // FileBytes reads there.
  fflush(g);
  const FileBytes entry(g, 7, static_cast<int64_t>(text.size()));
  if (reader == Reader::kFull) {
    ReadDefinition(entry, &where);
  } else {
    ReadDefinitionForIndex(entry, &where);
  }
  fclose(g);
  EXPECT_TRUE(SameDefinition(d, where)) << "read where it lies: " << text;
  return d;
}

// The explicit length keeps zero bytes, so a short tag compares with its padding.
std::string Tag(const DbField& f) { return std::string(f.tag.text, 4); }

// A definition whose slots all hold recognisable values, to see what a reader keeps.
DbDefinition Prefilled() {
  DbDefinition d;
  d.count = 7;
  for (int i = 0; i < kMaxFields; ++i) {
    d.fields[i].tag = DbTag("zzzz");
    // The offset tells the slot: 901 can come just from slot 1.
    d.fields[i].offset = 900 + i;
    d.fields[i].width = 50;
    d.fields[i].type = 'Q';
    strcpy(d.fields[i].description, "old");
  }
  return d;
}

TEST(DefinitionReaders, FillSlotsInFileOrder) {
  for (Reader reader : {Reader::kFull, Reader::kIndex}) {
    DbDefinition d = Read("3\nakey,0,6,C,Key\nanam,6,30,C,Name\nalat,36,8,F,Lat\n", reader);
    ASSERT_EQ(d.count, 3);
    EXPECT_EQ(Tag(d.fields[0]), "akey");
    EXPECT_EQ(d.fields[1].offset, 6);
    EXPECT_EQ(d.fields[1].width, 30);
    EXPECT_EQ(d.fields[2].type, 'F');
    EXPECT_STREQ(d.fields[2].description, "Lat");
  }
}

// Blank lines right after the count and blanks before the first tag are passed over, so the first
// field still lands in slot 0.
TEST(DefinitionReaders, BlankLinesAfterCountUseNoSlot) {
  for (Reader reader : {Reader::kFull, Reader::kIndex}) {
    DbDefinition d = Read("2  \n\n\n   abcd,16,8,C,X\nefgh,24,4,C,Y\n", reader);
    ASSERT_EQ(d.count, 2);
    EXPECT_EQ(Tag(d.fields[0]), "abcd");
    EXPECT_EQ(Tag(d.fields[1]), "efgh");
  }
}

// Once the fields have begun, an empty line is read as a field whose tag is the line end itself.
// The count must therefore include it: 3 here for two real fields.
TEST(DefinitionReaders, BlankLineBetweenFieldsUsesUpASlot) {
  DbDefinition d = Read("3\nabcd,16,8,C,X\n\nefgh,24,4,C,Y\n", Reader::kFull);
  EXPECT_EQ(Tag(d.fields[1]), std::string("\n\0\0\0", 4));
  EXPECT_EQ(d.fields[1].offset, 0);
  EXPECT_EQ(d.fields[1].width, 0);
  EXPECT_EQ(d.fields[1].type, 0);
  EXPECT_EQ(Tag(d.fields[2]), "efgh");

  DbDefinition i = Read("3\nabcd,16,8,C,X\n\nefgh,24,4,C,Y\n", Reader::kIndex, Prefilled());
  EXPECT_EQ(Tag(i.fields[1]), std::string("\n\0\0\0", 4));
  EXPECT_EQ(i.fields[1].offset, 901);  // unmatched parts keep what the slot held
  EXPECT_EQ(Tag(i.fields[2]), "efgh");
}

// The full reader takes what follows the last comma, so "one, two" leaves " two", and a line
// without a description yields its type, "C". The index reader takes one word after the type, up
// to the first blank, and keeps the old text when there is none.
TEST(DefinitionReaders, DescriptionsPerReader) {
  struct Case {
    const char* name;
    const char* line;
    const char* full;   // description from ReadDefinition
    const char* index;  // from ReadDefinitionForIndex, starting from "old"
  } cases[] = {
      {"words", "abcd,16,8,C,Sample text\n", "Sample text", "Sample"},
      {"none", "abcd,16,8,C\n", "C", "old"},
      {"commas", "abcd,16,8,C,one, two\n", " two", "one,"},
      {"empty", "abcd,16,8,C,\n", "", "old"},
      {"crlf", "abcd,16,8,C,Sample text\r\n", "Sample text", "Sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbDefinition full = Read(std::string("1\n") + c.line, Reader::kFull);
    EXPECT_STREQ(full.fields[0].description, c.full);
    EXPECT_EQ(full.fields[0].offset, 16);
    EXPECT_EQ(full.fields[0].type, 'C');
    DbDefinition index = Read(std::string("1\n") + c.line, Reader::kIndex, Prefilled());
    EXPECT_STREQ(index.fields[0].description, c.index);
    EXPECT_EQ(index.fields[0].width, 8);
  }
}

// The first four characters are the tag whatever they are, so a comma or a blank among them does
// not end it. A line of two letters gives its line end to the tag and leaves the numbers at zero.
TEST(DefinitionReaders, TagIsTakenAsItStands) {
  struct Case {
    const char* line;
    std::string tag;
    int offset;
    char type;
  } cases[] = {
      {"ab d,16,8,C\n", "ab d", 16, 'C'},
      {"a,cd,16,8,C\n", "a,cd", 16, 'C'},
      {"ABCD, -3,+8, \n", "ABCD", -3, ' '},  // blanks before numbers; a blank type
      {"ab\n", std::string("ab\n\0", 4), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DbDefinition d = Read(std::string("1\n") + c.line, Reader::kFull);
    EXPECT_EQ(Tag(d.fields[0]), c.tag);
    EXPECT_EQ(d.fields[0].offset, c.offset);
    EXPECT_EQ(d.fields[0].type, c.type);
  }
}

// The width "x" is no number, so width and type stay zero. The description is still found, since
// it is taken from the last comma and not from the match.
TEST(DefinitionReaders, MatchingStopsAtFirstMisfit) {
  DbDefinition d = Read("1\nabcd,16,x,C,Text\n", Reader::kFull);
  EXPECT_EQ(d.fields[0].offset, 16);
  EXPECT_EQ(d.fields[0].width, 0);
  EXPECT_EQ(d.fields[0].type, 0);
  EXPECT_STREQ(d.fields[0].description, "Text");
}

// The count stays as declared although one line is missing, so code that walks the slots meets one
// that no line filled: zero after the full reader, the old values after the index reader.
TEST(DefinitionReaders, ShortFileLeavesMissingSlots) {
  DbDefinition full = Read("4\nabcd,0,1,C\nbcde,1,1,C\ncdef,2,1,C\n", Reader::kFull);
  EXPECT_EQ(full.count, 4);
  EXPECT_EQ(Tag(full.fields[3]), std::string(4, '\0'));
  // An empty slot must not pass for a real tag in a search.
  EXPECT_NE(full.fields[3].tag, DbTag("akey"));

  DbDefinition index = Read("4\nabcd,0,1,C\nbcde,1,1,C\ncdef,2,1,C\n", Reader::kIndex, Prefilled());
  EXPECT_EQ(index.count, 4);
  EXPECT_EQ(Tag(index.fields[2]), "cdef");
  EXPECT_EQ(Tag(index.fields[3]), "zzzz");
  EXPECT_EQ(index.fields[3].offset, 903);
}

// Without a readable number the full reader ends at 0, while the index reader leaves the count it
// was given, 7. A zero or negative number sets both to 0.
TEST(DefinitionReaders, CountsThatDeclareNoFields) {
  struct Case {
    const char* name;
    const char* text;
    int full;   // count after ReadDefinition
    int index;  // after ReadDefinitionForIndex on a definition of count 7
  } cases[] = {
      {"no number", "abcd,0,1,C\n", 0, 7},
      {"zero", "0\nabcd,0,1,C\n", 0, 0},
      {"negative", "-2\nabcd,0,1,C\n", 0, 0},
      {"empty file", "", 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbDefinition full = Read(c.text, Reader::kFull);
    EXPECT_EQ(full.count, c.full);
    // The field line behind such a count must not be taken in either.
    EXPECT_EQ(Tag(full.fields[0]), std::string(4, '\0'));
    DbDefinition index = Read(c.text, Reader::kIndex, Prefilled());
    EXPECT_EQ(index.count, c.index);
  }
}

TEST(DefinitionReaders, CountAboveHundredIsCutToHundred) {
  std::string text = "150\n";
  // Numbers from 100 to 249 make each tag exactly four characters, and slot 99 must then hold
  // "f199", the hundredth line.
  for (int i = 0; i < 150; ++i)
    text += "f" + std::to_string(100 + i) + "," + std::to_string(i) + ",1,C,d\n";
  for (Reader reader : {Reader::kFull, Reader::kIndex}) {
    DbDefinition d = Read(text, reader);
    EXPECT_EQ(d.count, kMaxFields);
    EXPECT_EQ(Tag(d.fields[99]), "f199");
    EXPECT_EQ(d.fields[99].offset, 99);
  }
  // Twenty nines do not fit in 64 bits, and the count must still end at the limit instead of
  // wrapping to something small or negative.
  EXPECT_EQ(Read("99999999999999999999\n", Reader::kFull).count, kMaxFields);
}

TEST(DefinitionReaders, DescriptionIsCutTo82) {
  std::string word(120, 'w');
  for (Reader reader : {Reader::kFull, Reader::kIndex}) {
    // 120 letters without a blank, so the index reader's one-word rule does not shorten the text
    // first and both readers meet the limit.
    DbDefinition d = Read("1\nabcd,0,1,C," + word + "\n", reader);
    EXPECT_EQ(std::string(d.fields[0].description), std::string(kMaxDescription, 'w'));
  }
}

TEST(DefinitionReaders, OverlongLineContinuesAsNextField) {
  // 254 characters are read per line; the rest counts as the next field's line.
  std::string line = "abcd,1,2,C," + std::string(254 - 11, 'x') + "efgh,3,4,C,Rest\n";
  // The start "abcd,1,2,C," has 11 characters and 243 letters fill the line up to 254, so the next
  // read begins exactly at "efgh". One line of text thus fills both declared slots.
  DbDefinition d = Read("2\n" + line, Reader::kFull);
  EXPECT_EQ(std::string(d.fields[0].description), std::string(kMaxDescription, 'x'));
  EXPECT_EQ(Tag(d.fields[1]), "efgh");
  EXPECT_EQ(d.fields[1].width, 4);
  EXPECT_STREQ(d.fields[1].description, "Rest");
}

TEST(DefinitionReaders, NullStreamReadsNothing) {
  DbDefinition d = Prefilled();
  // The index reader goes first because it must leave the prefilled values alone; the full reader
  // then clears them even though it has nothing to read.
  ReadDefinitionForIndex(nullptr, &d);
  EXPECT_EQ(d.count, 7);
  ReadDefinition(nullptr, &d);
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(Tag(d.fields[0]), std::string(4, '\0'));
}

}  // namespace
