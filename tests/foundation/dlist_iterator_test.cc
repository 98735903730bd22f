// The registered iterator: the adjustments that keep it on its item through
// insertions, removals and clearing; walks that remove items as they go; and the two
// misuse errors of a detached iterator.

#include "foundation/dlist_iterator.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/dlist.h"
#include "tests/foundation/fatal_text.h"

using namespace teskar;

namespace {

// Compares the ints behind the pointers, not the addresses, and answers exactly -1, 0 or 1. The
// sorted Add and the Sort cases need it.
class IntFilter : public DListFilter {
 public:
  int Compare(void* a, void* b) override {
    const int x = *static_cast<int*>(a);
    const int y = *static_cast<int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
};

// Five items 10, 20, 30, 40, 50 and a spare 15 that insertions use.
struct Fixture {
  int items[5] = {10, 20, 30, 40, 50};
  int spare = 15;
  // True makes the list a borrowing one: its items are members of this fixture and must not be
  // deleted. Being declared last, the list is also destroyed before them.
  DList<int> list{true};
  Fixture() {
    for (int& item : items) list.Append(&item);
  }
};

TEST(DListIterator, PositionFollowsItsItemThroughChanges) {
  IntFilter byValue;
  // Position 0 stands before the first item and 6 after the last of five. The direction matters
  // only when the iterator's own item goes: with 30 removed at 3, a forward iterator steps back to
  // 2 so that Next finds 40, while a backward one stays at 3 so that Prev finds 20.
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    uint16_t start;
    bool backward;
    uint16_t expected;
  } cases[] = {
      {"RemoveAt before", [](Fixture& f) { f.list.RemoveAt(3); }, 4, false, 3},
      {"RemoveAt own item forward", [](Fixture& f) { f.list.RemoveAt(3); }, 3, false, 2},
      {"RemoveAt own item backward", [](Fixture& f) { f.list.RemoveAt(3); }, 3, true, 3},
      {"RemoveAt after", [](Fixture& f) { f.list.RemoveAt(3); }, 2, false, 2},
      {"RemoveAt with iterator reset", [](Fixture& f) { f.list.RemoveAt(1); }, 0, false, 0},
      {"RemoveAt with iterator at end", [](Fixture& f) { f.list.RemoveAt(3); }, 6, true, 5},
      {"RemoveAt first forward", [](Fixture& f) { f.list.RemoveAt(1); }, 1, false, 0},
      {"Remove own item", [](Fixture& f) { f.list.Remove(&f.items[2]); }, 3, false, 2},
      {"InsertAt moves p - 1 on", [](Fixture& f) { f.list.InsertAt(3, &f.spare); }, 2, false, 3},
      {"InsertAt leaves earlier", [](Fixture& f) { f.list.InsertAt(3, &f.spare); }, 1, false, 1},
      {"InsertAt moves later", [](Fixture& f) { f.list.InsertAt(3, &f.spare); }, 3, false, 4},
      {"InsertAt 1 moves a reset iterator", [](Fixture& f) { f.list.InsertAt(1, &f.spare); }, 0,
       false, 1},
      {"InsertAfter leaves p", [](Fixture& f) { f.list.InsertAfter(3, &f.spare); }, 3, false, 3},
      {"InsertAfter moves p + 1", [](Fixture& f) { f.list.InsertAfter(3, &f.spare); }, 4, false, 5},
      {"InsertAfter 0 moves the first", [](Fixture& f) { f.list.InsertAfter(0, &f.spare); }, 1,
       false, 2},
      {"Append leaves the last", [](Fixture& f) { f.list.Append(&f.spare); }, 5, false, 5},
      {"Append moves the end", [](Fixture& f) { f.list.Append(&f.spare); }, 6, true, 7},
      {"sorted Add moves later", [&](Fixture& f) { f.list.Add(&f.spare, &byValue); }, 2, false, 3},
      {"sorted Add leaves earlier", [&](Fixture& f) { f.list.Add(&f.spare, &byValue); }, 1, false,
       1},
      {"RemoveAll", [](Fixture& f) { f.list.RemoveAll(); }, 3, false, 0},
      {"Replace is not told", [](Fixture& f) { f.list.Replace(3, &f.spare); }, 3, false, 3},
      {"Reverse is not told", [](Fixture& f) { f.list.Reverse(); }, 2, false, 2},
      {"Sort is not told",
       [&](Fixture& f) {
         // Reversing first gives the sort something to move: position 2 holds 40 before it and 20
         // after it, yet the iterator stays at 2.
         f.list.Reverse();
         f.list.SetFilter(&byValue);
         f.list.Sort();
       },
       2, false, 2},
      {"refused insertion is not told", [](Fixture& f) { f.list.InsertAt(9, &f.spare); }, 3, false,
       3},
      {"absent item is not removed", [](Fixture& f) { f.list.Remove(&f.spare); }, 3, false, 3},
  };
  for (const Case& c : cases) {
    Fixture f;
    DListIterator<int> it(&f.list);
    // ToEnd is called for the direction it sets; SetPosition then changes the place and must leave
    // that direction alone.
    if (c.backward) it.ToEnd();
    it.SetPosition(c.start);
    c.change(f);
    EXPECT_EQ(it.GetPosition(), c.expected) << c.name;
  }
}

// Going forward, Next moves to 1 and the removal puts the iterator back to 0, so the following
// Next takes the new first item. Going backward from 6, Prev moves to 5 and the removal leaves it
// there, now one past the four items left.
TEST(DListIterator, WalkRemovingEveryItemVisitsEachOnce) {
  Fixture f;
  std::vector<int> visited;
  DListIterator<int> it(&f.list);
  it.Reset();
  while (!it.AtEnd()) {
    int* item = it.Next(true);
    visited.push_back(*item);
    f.list.Remove(item);
  }
  EXPECT_EQ(visited, (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(f.list.Count(), 0);

  Fixture g;
  visited.clear();
  // The same iterator moves over to a second, full list, since the first walk emptied its own.
  it.Attach(&g.list);
  it.ToEnd();
  while (!it.AtBegin()) {
    int* item = it.Prev(true);
    visited.push_back(*item);
    g.list.RemoveAt(it.GetPosition());
  }
  EXPECT_EQ(visited, (std::vector<int>{50, 40, 30, 20, 10}));
  EXPECT_EQ(g.list.Count(), 0);
}

TEST(DListIterator, RemovingAnEarlierItemLeavesTheWalkOnTheNextUnvisited) {
  Fixture f;
  std::vector<int> visited;
  DListIterator<int> it(&f.list);
  it.Reset();
  while (!it.AtEnd()) {
    int* item = it.Next(true);
    visited.push_back(*item);
    // The iterator is on 40 at position 4, and the removal at 2 takes it to 3, where 40 now
    // stands. Left at 4 it would be on 50, and the walk would end without visiting it.
    if (*item == 40) f.list.Remove(&f.items[1]);  // 20, already visited
  }
  EXPECT_EQ(visited, (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(f.list.Count(), 4);
}

TEST(DListIterator, WalksInBothDirections) {
  Fixture f;
  DListIterator<int> it(&f.list);
  std::vector<int> forward, backward;
  it.Reset();
  while (!it.AtEnd()) forward.push_back(*it.Next(true));
  EXPECT_EQ(forward, (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(it.Next(true), nullptr);  // past the end
  it.ToEnd();
  EXPECT_EQ(it.GetPosition(), 6);
  while (!it.AtBegin()) backward.push_back(*it.Prev(true));
  EXPECT_EQ(backward, (std::vector<int>{50, 40, 30, 20, 10}));
  EXPECT_EQ(it.Prev(false), nullptr);  // at position 1: AtBegin

  it.SetPosition(2);
  EXPECT_EQ(*it.Next(false), 30);  // a look without moving
  EXPECT_EQ(it.GetPosition(), 2);
  EXPECT_EQ(*it.Prev(false), 10);
  // MoveTo looks the item up by its address; when the item is not in the list, the iterator keeps
  // its position, here 4.
  EXPECT_TRUE(it.MoveTo(&f.items[3]));
  EXPECT_EQ(it.GetPosition(), 4);
  EXPECT_FALSE(it.MoveTo(&f.spare));
  EXPECT_EQ(it.GetPosition(), 4);
}

TEST(DListIterator, EmptyDetachedAndReattached) {
  // In an empty list position 0 is both the beginning and the end, and ToEnd still goes to the
  // count plus one, which is 1.
  DList<int> empty(true);
  DListIterator<int> it(&empty);
  EXPECT_TRUE(it.AtEnd());
  EXPECT_TRUE(it.AtBegin());
  EXPECT_EQ(it.Next(true), nullptr);
  it.ToEnd();
  EXPECT_EQ(it.GetPosition(), 1);

  DListIterator<int> detached;
  EXPECT_EQ(detached.GetList(), nullptr);
  EXPECT_TRUE(detached.AtEnd());
  EXPECT_TRUE(detached.AtBegin());
  detached.ToEnd();  // nothing to walk: stays at 0
  EXPECT_EQ(detached.GetPosition(), 0);
  EXPECT_EQ(detached.Next(true), nullptr);

  // Setting or clearing a tag returns the value it had before, 0 at first, and needs no list.
  EXPECT_EQ(detached.SetTag(7), 0);
  EXPECT_EQ(detached.SetTag(9), 7);
  EXPECT_EQ(detached.ClearTag(), 9);
  EXPECT_EQ(detached.ClearTag(), 0);

  Fixture f;
  it.Attach(&f.list);
  it.SetPosition(3);
  it.Attach(nullptr);  // leaves the list: no longer told
  EXPECT_EQ(it.GetPosition(), 0);
  it.SetPosition(3);
  // Position 3 would become 2 if the list still told this iterator about the removal.
  f.list.RemoveAt(1);
  EXPECT_EQ(it.GetPosition(), 3);

  it.Attach(&f.list);
  it.Attach(&f.list);  // registered once only
  it.SetPosition(2);
  // An iterator registered twice would be adjusted twice here and end at 0 instead of 1.
  f.list.RemoveAt(1);
  EXPECT_EQ(it.GetPosition(), 1);
}

// Next and ToEnd put up with a missing list, but MoveTo and Register do not: each ends in a fatal
// error with its own text.
TEST(DListIterator, DetachedIteratorCannotMoveOrRegister) {
  int item = 1;
  EXPECT_FATAL_TEXT(DListIteratorBase().MoveTo(&item), "DList - Invalid List");
  EXPECT_FATAL_TEXT(DListIteratorBase().Register(), "ListError_InvalidList");
}

}  // namespace
