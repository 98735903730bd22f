// The string list: the import run's walk that prunes names as it goes, search and
// union by value, and the text order of the sort (unsigned bytes, unlike
// DString::Compare).

#include "foundation/dstring_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace teskar;

namespace {

// Copies the characters, so the result stays valid after the list is gone. Every entry is
// dereferenced, so the list must not contain null.
std::vector<std::string> TextsOf(const DStringList& list) {
  std::vector<std::string> texts;
  for (uint16_t p = 1; p <= list.Count(); ++p) texts.push_back(list.At(p)->CStr());
  return texts;
}

// The list owns the strings allocated here and deletes them at its own end, so callers have
// nothing to free.
DStringList ListOf(const std::vector<std::string>& texts) {
  DStringList list;
  for (const std::string& text : texts) list.Append(new DString(text.c_str()));
  return list;
}

TEST(DStringList, WalkDeletingSomeNamesContinuesWithTheNext) {
  DStringList names;
  for (const char* text : {"DATABASE\\AIRPORT.DBD", "DATABASE\\AIRPORT.DBI", "README.TXT",
                           "DATABASE\\AIRPORT.DBT", "NOTES.TXT"}) {
    names.Append(new DString(text));
  }
  std::vector<std::string> visited;
  DListIterator<DString> it(&names);
  it.Reset();
  while (!it.AtEnd()) {
    DString* s = it.Next(true);
    visited.push_back(s->CStr());
    if (s->Find('\\') == -2) {
      // Removing comes before deleting: the list must forget the pointer, or it would delete the
      // string again later. Remove also sets the iterator back. When README.TXT at position 3
      // goes, the iterator drops to 2, and the next step returns the entry that moved up to 3.
      names.Remove(s);
      delete s;
    }
  }
  EXPECT_EQ(visited.size(), 5u);
  EXPECT_EQ(TextsOf(names),
            (std::vector<std::string>{"DATABASE\\AIRPORT.DBD", "DATABASE\\AIRPORT.DBI",
                                      "DATABASE\\AIRPORT.DBT"}));
}

TEST(DStringList, IndexOfValueComparesTextCaseSensitively) {
  DStringList list = ListOf({"alpha", "Beta", "beta"});
  // The null entry is passed over. It does not count as an empty text either, as the search for
  // one below gives 0.
  list.Append(nullptr);
  EXPECT_EQ(list.IndexOfValue(DString("beta")), 3);
  EXPECT_EQ(list.IndexOfValue(DString("Beta")), 2);
  EXPECT_EQ(list.IndexOfValue(DString("gamma")), 0);
  EXPECT_EQ(list.IndexOfValue(DString("")), 0);
}

TEST(DStringList, UnionByValueOwnsCopiesAndSkipsEqualTexts) {
  const DStringList mine = ListOf({"a", "b", "a"});
  const DStringList theirs = ListOf({"b", "c", "c", "A", "a long name here"});
  // The duplicate a of the left list stays, while c is taken over once and A counts as different
  // from a.
  DStringList both = mine.UnionByValue(theirs);
  EXPECT_EQ(TextsOf(both), (std::vector<std::string>{"a", "b", "a", "c", "A", "a long name here"}));
  EXPECT_FALSE(both.BorrowsItems());
  for (uint16_t p = 1; p <= both.Count(); ++p) {
    // The result must share no pointer with its sources, because all three lists delete their own
    // strings.
    EXPECT_EQ(mine.IndexOf(both.At(p)), 0);
    EXPECT_EQ(theirs.IndexOf(both.At(p)), 0);
  }
  EXPECT_EQ(TextsOf(mine.UnionByValue(DStringList())), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(TextsOf(DStringList().UnionByValue(theirs)),
            (std::vector<std::string>{"b", "c", "A", "a long name here"}));
}

TEST(DStringTextFilter, OrdersBytesUnsignedUnlikeDStringCompare) {
  DStringTextFilter filter;
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"A", "B", -1},    {"B", "a", -1}, {"\xE9", "z", 1}, {"ab", "abc", -1},
      {"abc", "abc", 0}, {"", "a", -1},  {"b", "abc", 1},
  };
  for (const Case& c : cases) {
    DString a(c.a), b(c.b);
    EXPECT_EQ(filter.Compare(&a, &b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(filter.Compare(&b, &a), -c.expected) << c.b << " / " << c.a;
  }
  DString accent("\xE9"), z("z"), empty("");
  EXPECT_EQ(accent.Compare(z, true), -1);  // the string's own order is signed
  // A null item counts as the empty text, equal to one and below anything longer.
  EXPECT_EQ(filter.Compare(nullptr, &empty), 0);
  EXPECT_EQ(filter.Compare(nullptr, &z), -1);
}

TEST(DStringTextFilter, SortByTextGivesByteOrderAndRestoresTheFilter) {
  DStringList list = ListOf({"B", "a", "A"});
  // Sorting needs a filter, so one is in place during the call and the previous one, here none, is
  // put back afterwards.
  SortByText(&list);
  EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"A", "B", "a"}));
  EXPECT_EQ(list.GetFilter(), nullptr);

  DStringList accents = ListOf({"\xE9t\xE9", "zulu", "alpha", "Zulu"});
  DStringTextFilter own;
  accents.SetFilter(&own);
  SortByText(&accents);
  EXPECT_EQ(TextsOf(accents), (std::vector<std::string>{"Zulu", "alpha", "zulu", "\xE9t\xE9"}));
  EXPECT_EQ(accents.GetFilter(), &own);

  DStringList empty;
  SortByText(&empty);
  EXPECT_EQ(empty.Count(), 0);
  // Null is accepted and ignored; the test passes by getting past this call.
  SortByText(nullptr);
}

}  // namespace
