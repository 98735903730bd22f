// The list: growth and the 16-bit limit, searches, sorted insertion among equal
// items, the combining operations (checked against the one-item-at-a-time procedure
// on random lists), reversal, ownership on destruction and the misuse errors.

#include "foundation/dlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/foundation/allocation_failure.h"
#include "tests/foundation/fatal_text.h"

using namespace teskar;

namespace {

// An item that counts the live instances, to see what a list deletes.
struct Counted {
  // Only this constructor raises the counter, while the destructor lowers it for each instance. An
  // implicit copy would not be counted, so items are built in place and passed around by pointer.
  explicit Counted(int k = 0) : key(k) { ++live; }
  virtual ~Counted() { --live; }
  int key;
  static int live;
};
// Shared by the tests of this file, so a test either resets it to 0 or compares it with a value
// taken at its start.
int Counted::live = 0;

// Orders Counted items by key.
class KeyFilter : public DListFilter {
 public:
  // Items arrive as void pointers, so this filter may be used only on lists of Counted. Comparing
  // instead of subtracting the keys keeps extreme values from overflowing.
  int Compare(void* a, void* b) override {
    const int x = static_cast<Counted*>(a)->key;
    const int y = static_cast<Counted*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
};

// Rejects items with an odd key.
class EvenFilter : public DListFilter {
 public:
  // Testing for a remainder other than 0 also catches negative odd keys: -3 % 2 is -1, not 1.
  bool Rejects(void* item) override { return static_cast<Counted*>(item)->key % 2 != 0; }
};

// Copies the pointers in list order, so that a comparison with an expected vector checks identity,
// order and duplicates at once. Positions start at 1; the counter has 32 bits so that stepping
// past the last 16-bit position cannot wrap to 0 and loop on.
std::vector<void*> ItemsOf(const DListBase& list) {
  std::vector<void*> items;
  for (uint32_t p = 1; p <= list.Count(); ++p) items.push_back(list.At(static_cast<uint16_t>(p)));
  return items;
}

// A pool of distinct items named by index, and lists built from indexes.
class Pool {
 public:
  // The vector gets its full size here and is not resized later. The addresses that the lists hold
  // would dangle if it had to move its elements.
  explicit Pool(int n) : items_(n) {}
  void* operator[](int i) { return &items_[i]; }
  // The working list is built with true and so borrows its items. When it goes out of scope the
  // pool's items stay alive, and the returned list holds the same pointers.
  DListBase List(const std::vector<int>& indexes) {
    DList<Counted> list(true);
    for (int i : indexes) list.Append(&items_[i]);
    return DListBase(list, false);
  }
  // Gives the expected side of a comparison with ItemsOf: the same indexes yield the same
  // addresses, and a repeated index yields a repeated pointer.
  std::vector<void*> Items(const std::vector<int>& indexes) {
    std::vector<void*> items;
    for (int i : indexes) items.push_back(&items_[i]);
    return items;
  }

 private:
  std::vector<Counted> items_;
};

TEST(DListStore, GrowsByTenAndKeepsItemsInPlace) {
  DList<Counted> list(true);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 10);
  // Declared after the list and therefore destroyed before it. That is harmless here because a
  // borrowing list does not touch its items on destruction.
  Counted items[11];
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(list.Append(&items[i]));
  EXPECT_EQ(list.Capacity(), 10);
  // The ten slots present from the start are full, so this append has to enlarge the array from 10
  // to 20. The loop below then finds each pointer at its old position.
  ASSERT_TRUE(list.Append(&items[10]));
  EXPECT_EQ(list.Capacity(), 20);
  for (uint16_t p = 1; p <= 11; ++p) EXPECT_EQ(list.At(p), &items[p - 1]);
}

TEST(DListStore, RefusesPositionsOutsideItsRange) {
  DListStore store;
  // The store handles plain void pointers and does not look behind them, so uninitialised integers
  // serve as items; their addresses are what counts.
  int a, b, c;
  EXPECT_TRUE(store.Append(&a));
  // With one item, InsertAt takes positions 1 and 2 and InsertAfter takes 0 and 1. Anything else
  // is refused and leaves the store as it was.
  EXPECT_FALSE(store.InsertAt(0, &b));
  EXPECT_FALSE(store.InsertAt(3, &b));
  EXPECT_FALSE(store.InsertAfter(2, &b));
  EXPECT_TRUE(store.InsertAt(2, &b));     // at count + 1
  EXPECT_TRUE(store.InsertAfter(0, &c));  // before the first
  EXPECT_EQ(store.Find(&c), 1);
  EXPECT_EQ(store.Find(&a), 2);
  EXPECT_EQ(store.Find(&b), 3);
  // The store now holds c, a, b, so 1 to 3 are valid. Outside that range removal and lookup give
  // null, and SetAt gives 0, which is no position.
  EXPECT_EQ(store.RemoveAt(0), nullptr);
  EXPECT_EQ(store.RemoveAt(4), nullptr);
  EXPECT_EQ(store.SetAt(4, &a), 0);
  EXPECT_EQ(store.SetAt(3, &a), 3);
  EXPECT_EQ(store.At(0), nullptr);
  EXPECT_EQ(store.At(4), nullptr);
  EXPECT_FALSE(store.SetCapacity(2));  // below the count
  // A capacity equal to the count is accepted and leaves no free slot.
  EXPECT_TRUE(store.SetCapacity(3));
  EXPECT_EQ(store.Capacity(), 3);
  EXPECT_TRUE(store.Remove(&a));   // c, a, a: the first a goes
  EXPECT_FALSE(store.Remove(&b));  // overwritten above
  EXPECT_EQ(store.Count(), 2);
  // A copy takes over the capacity of 3 along with the pointers, although two items would fit in
  // less.
  DListStore copy(store);
  EXPECT_EQ(copy.Capacity(), 3);
  EXPECT_EQ(copy.At(1), &c);
  store.SetGrowBy(0);             // still grows, by one slot
  EXPECT_TRUE(store.Append(&a));  // fills the third slot
  EXPECT_TRUE(store.Append(&a));
  EXPECT_EQ(store.Capacity(), 4);
  EXPECT_TRUE(store.Append(&a));
  EXPECT_EQ(store.Capacity(), 5);
}

TEST(DListStore, SixteenBitLimitRefusesInsteadOfWrapping) {
  DList<Counted> list(true);
  DListStore* big = new DListStore();
  // Reserving the whole array at once spares thousands of growth steps of ten slots in the filling
  // loop.
  ASSERT_TRUE(big->SetCapacity(DListStore::kMaxCapacity));
  // SetStore hands the replaced store back to the caller, who has to delete it. The new one
  // belongs to the list from here on, so big is not deleted in this test.
  delete list.SetStore(big);
  Counted item(1);
  // The same pointer goes in every time: a list accepts duplicates, and one item is enough to
  // reach the limit.
  for (uint32_t i = 0; i < DListStore::kMaxItems; ++i) ASSERT_TRUE(list.Append(&item)) << i;
  EXPECT_EQ(list.Count(), 65534);
  // Key 0 sorts before all the stored items with key 1, so a sorted Add would want position 1. The
  // full list has to refuse it all the same, with 0 as the answer.
  Counted extra(0);
  KeyFilter byKey;
  EXPECT_FALSE(list.Append(&extra));
  EXPECT_FALSE(list.InsertAt(1, &extra));
  EXPECT_FALSE(list.InsertAfter(0, &extra));
  EXPECT_EQ(list.Add(&extra, &byKey), 0);
  EXPECT_EQ(list.Add(&extra, nullptr), 0);
  EXPECT_EQ(list.Count(), 65534);
  EXPECT_EQ(list.IndexOf(&extra), 0);

  // The position after the last item still fits: a backward walk starts on it.
  DListIterator<Counted> it(&list);
  // With 65534 items the end position is 65535, the largest 16-bit value. One more item would push
  // the end to 65536, which wraps to 0, the position before the first item.
  it.ToEnd();
  EXPECT_EQ(it.GetPosition(), 65535);
  EXPECT_EQ(it.Prev(true), &item);
  EXPECT_EQ(it.GetPosition(), 65534);
  it.SetPosition(65535);
  EXPECT_EQ(it.Next(true), nullptr);
  EXPECT_EQ(it.GetPosition(), 65535);  // stops rather than wrapping to 0

  // Growth stops at the largest 16-bit capacity.
  DListStore store;
  // A full step of ten would lead to 65540. Grow settles for the 65535 that still fits and reports
  // success; the next call has nothing left to add and fails.
  ASSERT_TRUE(store.SetCapacity(65530));
  EXPECT_TRUE(store.Grow());
  EXPECT_EQ(store.Capacity(), 65535);
  EXPECT_FALSE(store.Grow());
}

TEST(DListBase, SearchesAndRemovalsOfAbsentItemsChangeNothing) {
  Counted a(1), b(2), c(3), absent(4);
  DList<Counted> list(true);
  list.Append(&a);
  list.Append(&b);
  list.Append(&c);
  list.Append(&b);
  // The item b stands at 2 and at 4, and the search reports the first. A result of 0 means not
  // found, as valid positions start at 1.
  EXPECT_EQ(list.IndexOf(&b), 2);
  EXPECT_EQ(list.IndexOf(&absent), 0);
  EXPECT_EQ(list.Remove(&absent), nullptr);
  EXPECT_EQ(list.RemoveAt(0), nullptr);
  EXPECT_EQ(list.RemoveAt(5), nullptr);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{&a, &b, &c, &b}));
  EXPECT_EQ(list.First(), &a);
  EXPECT_EQ(list.Last(), &b);
  EXPECT_EQ(list.At(0), nullptr);
  EXPECT_EQ(list.At(5), nullptr);

  // The keys are 1, 2, 3, 2, so position 2 holds the first item this filter does not reject.
  // Without a filter nothing is found, whereas a plain DListFilter rejects nothing and finds
  // position 1.
  EvenFilter even;
  EXPECT_EQ(list.FindFirst(&even), 2);
  EXPECT_EQ(list.FindFirst(nullptr), 0);
  DListFilter acceptsAll;
  EXPECT_EQ(list.FindFirst(&acceptsAll), 1);

  EXPECT_EQ(list.Remove(&b), &b);  // the first occurrence
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{&a, &c, &b}));
  // RemoveAt hands back the item it took out, leaving c, b. Replacing position 2 gives c, a, and
  // position 3 is then beyond the end.
  EXPECT_EQ(list.RemoveAt(1), &a);
  EXPECT_EQ(list.Replace(2, &a), 2);
  EXPECT_EQ(list.Replace(3, &a), 0);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{&c, &a}));
  // The address leads into the list's own array, so writing through it exchanges the item without
  // a call to Replace. The assertion stops the test before a null slot could be written to.
  void** slot = list.ItemAddress(1);
  ASSERT_NE(slot, nullptr);
  *slot = &b;
  EXPECT_EQ(list.First(), &b);
  EXPECT_EQ(list.ItemAddress(3), nullptr);
  list.RemoveAll();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.FindFirst(&acceptsAll), 0);
}

TEST(DListBase, SetStoreHandsBackThePreviousStore) {
  DList<Counted> list(true);
  Counted a;
  list.Append(&a);
  // A null store is refused: nothing is handed back and the current store stays in use, so the
  // list is never without one.
  EXPECT_EQ(list.SetStore(nullptr), nullptr);
  EXPECT_EQ(list.Count(), 1);
  // Items and count live in the store, so the list looks empty once a fresh one is in place, while
  // the old store still holds a.
  DListStore* previous = list.SetStore(new DListStore());
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->At(1), &a);
  EXPECT_EQ(list.Count(), 0);
  // Putting the first store back revives its items; what gets deleted here is the empty one.
  delete list.SetStore(previous);
  EXPECT_EQ(list.First(), &a);

  // Filters are stack objects that the list merely points to, so it must not delete them. Each
  // change returns the filter used before.
  KeyFilter f1, f2;
  EXPECT_EQ(list.SetFilter(&f1), nullptr);
  EXPECT_EQ(list.SetFilter(&f2), &f1);
  EXPECT_EQ(list.ClearFilter(), &f2);
  EXPECT_EQ(list.GetFilter(), nullptr);
}

TEST(DListAdd, SortedInsertionLandsAfterTheFirstEqualItem) {
  KeyFilter byKey;
  const int before = Counted::live;
  {
    // This list owns its items, and leaving the block has to delete all five. The positions follow
    // from the keys: 5, then 5 5, then 1 5 5, then 1 5 5 9, and finally 0 at the end despite being
    // the smallest.
    DList<Counted> list;
    Counted* first = new Counted(5);
    EXPECT_EQ(list.Add(first, &byKey), 1);           // empty list
    EXPECT_EQ(list.Add(new Counted(5), &byKey), 2);  // equal to the only item
    EXPECT_EQ(list.Add(new Counted(1), &byKey), 1);  // smaller
    EXPECT_EQ(list.Add(new Counted(9), &byKey), 4);  // larger than all
    EXPECT_EQ(list.Add(new Counted(0)), 5);          // no filter: appended
  }
  EXPECT_EQ(Counted::live, before);

  // a, b1, b3 with b1..b4 equal: b2 lands after b1, and so does b4.
  Counted a(1), b1(2), b2(2), b3(2), b4(2);
  DList<Counted> list(true);
  list.Append(&a);
  list.Append(&b1);
  list.Append(&b3);
  EXPECT_EQ(list.Add(&b2, &byKey), 3);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{&a, &b1, &b2, &b3}));
  // The search stops at b1 again, so b4 goes in ahead of b2. Items added among equals thus stand
  // newest first behind the leading one, and the insertion is not stable.
  EXPECT_EQ(list.Add(&b4, &byKey), 3);
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{&a, &b1, &b4, &b2, &b3}));
}

TEST(DListCombine, ExamplesByPointerIdentity) {
  Pool pool(3);
  // The names serve as indexes into the pool.
  enum { x, y, z };
  DListBase xy = pool.List({x, y});
  DListBase yzz = pool.List({y, z, z});
  // Union takes over z once, because the second z is already in the result by then. Missing
  // compares with the first list alone and so keeps both.
  EXPECT_EQ(ItemsOf(xy.Union(yzz)), pool.Items({x, y, z}));
  EXPECT_EQ(ItemsOf(xy.Missing(yzz)), pool.Items({z, z}));
  // Minus takes out one occurrence for each item of the other list, the first one found: x, y, x
  // without x leaves y, x.
  EXPECT_EQ(ItemsOf(pool.List({x, y, x}).Minus(pool.List({x}))), pool.Items({y, x}));
  EXPECT_EQ(ItemsOf(xy.Plus(yzz)), pool.Items({x, y, y, z, z}));
  EXPECT_EQ(ItemsOf(xy), pool.Items({x, y}));  // sources unchanged
  EXPECT_EQ(ItemsOf(yzz), pool.Items({y, z, z}));

  DListBase list = pool.List({x, y});
  // The list is its own source, so the number of items to copy has to be fixed at two beforehand;
  // a loop up to the growing count would not end.
  list.AppendItemsOf(list);
  EXPECT_EQ(ItemsOf(list), pool.Items({x, y, x, y}));
  // The first and third y of the argument each remove one y. The z and the last y find nothing and
  // are passed over.
  list.RemoveItemsOf(pool.List({y, z, y, y}));
  EXPECT_EQ(ItemsOf(list), pool.Items({x, x}));
  list.AssignFrom(yzz);
  EXPECT_EQ(ItemsOf(list), pool.Items({y, z, z}));
  // Source and target shrink together here, yet no item may be left behind.
  list.RemoveItemsOf(list);
  EXPECT_EQ(list.Count(), 0);
  list.AssignFrom(xy);
  list.AssignFrom(list);  // the list itself: emptied
  EXPECT_EQ(list.Count(), 0);
}

// The one-at-a-time procedures, on vectors of pointers, with iterator positions
// adjusted removal by removal.
struct Walker {
  // Counts from 1 like the list; 0 is before the first item and the size plus 1 is after the last.
  uint16_t position;
  bool backward;
};

// After a removal at p, later positions move down by one. A forward walker standing on p also
// steps back, so its next step reaches the successor; a backward one stays, as its next step leads
// to the predecessor anyway. With p = 3, a walker at 5 goes to 4, a forward one at 3 goes to 2,
// and a backward one at 3 remains.
void ReferenceRemove(std::vector<void*>* items, size_t index, std::vector<Walker>* walkers) {
  const uint16_t p = static_cast<uint16_t>(index + 1);
  items->erase(items->begin() + static_cast<long>(index));
  for (Walker& w : *walkers) {
    // Position 0 lies before every item, so no removal can shift it.
    if (w.position == 0) continue;
    if (w.position > p || (w.position == p && !w.backward)) --w.position;
  }
}

TEST(DListCombine, AgreeWithTheOneAtATimeProcedureOnRandomLists) {
  // A fixed seed makes a failing round repeatable, and the trace below names the round.
  const unsigned seed = 20240611;
  std::mt19937 random(seed);
  Pool pool(12);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    // Up to 14 entries are drawn from 12 items, so duplicates within a list and overlaps between
    // the two lists come up often, as do empty lists.
    std::vector<int> mine(random() % 15), theirs(random() % 15);
    for (int& i : mine) i = static_cast<int>(random() % 12);
    for (int& i : theirs) i = static_cast<int>(random() % 12);
    const std::vector<void*> a = pool.Items(mine);
    const std::vector<void*> b = pool.Items(theirs);
    DListBase listA = pool.List(mine);
    DListBase listB = pool.List(theirs);

    // Searching the growing result, not just a, is what keeps a repeated item of b from entering
    // twice.
    std::vector<void*> expectUnion = a;
    for (void* item : b) {
      if (std::find(expectUnion.begin(), expectUnion.end(), item) == expectUnion.end()) {
        expectUnion.push_back(item);
      }
    }
    EXPECT_EQ(ItemsOf(listA.Union(listB)), expectUnion);

    std::vector<void*> expectMissing;
    for (void* item : b) {
      // Here the search covers a alone, so repeated items of b stay repeated.
      if (std::find(a.begin(), a.end(), item) == a.end()) expectMissing.push_back(item);
    }
    EXPECT_EQ(ItemsOf(listA.Missing(listB)), expectMissing);

    // RemoveItemsOf with iterators standing anywhere, in either direction.
    std::vector<void*> expectRest = a;
    std::vector<Walker> walkers;
    std::vector<DListIteratorBase*> iterators;
    for (int k = 0; k < 4; ++k) {
      // The range from 0 to the size plus 1 includes both ends. Braces evaluate their values from
      // left to right, so position and direction use the random numbers in a fixed order.
      Walker w{static_cast<uint16_t>(random() % (a.size() + 2)), random() % 2 == 0};
      walkers.push_back(w);
      DListIteratorBase* it = new DListIteratorBase(&listA);
      // ToEnd turns the iterator to walking backward but also moves it, so the wanted position has
      // to be set afterwards.
      if (w.backward) it->ToEnd();
      it->SetPosition(w.position);
      iterators.push_back(it);
    }
    // Each item of b removes its first remaining occurrence, and the walkers are adjusted before
    // the next search, just as single removals would do it.
    for (void* item : b) {
      auto found = std::find(expectRest.begin(), expectRest.end(), item);
      if (found != expectRest.end()) {
        ReferenceRemove(&expectRest, static_cast<size_t>(found - expectRest.begin()), &walkers);
      }
    }
    // Minus has to come first: it works on a copy, while RemoveItemsOf changes listA itself and
    // moves the iterators.
    EXPECT_EQ(ItemsOf(listA.Minus(listB)), expectRest);
    listA.RemoveItemsOf(listB);
    EXPECT_EQ(ItemsOf(listA), expectRest);
    for (size_t k = 0; k < walkers.size(); ++k) {
      EXPECT_EQ(iterators[k]->GetPosition(), walkers[k].position) << "iterator " << k;
      delete iterators[k];
    }
  }
}

TEST(DListReverse, ExchangesMirrorPositions) {
  Pool pool(5);
  // Covers an odd length, where the middle item stays in place, an even length, a single item and
  // the empty list.
  struct Case {
    std::vector<int> items;
    std::vector<int> reversed;
  } cases[] = {
      {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}},
      {{0, 1, 2, 3}, {3, 2, 1, 0}},
      {{0}, {0}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    DListBase list = pool.List(c.items);
    DListIteratorBase it(&list);
    // The position is expected to be 2 even for the lists with one item or none, so SetPosition
    // does not clamp it to the end.
    it.SetPosition(2);
    list.Reverse();
    EXPECT_EQ(ItemsOf(list), pool.Items(c.reversed));
    EXPECT_EQ(it.GetPosition(), 2);  // not told
  }
}

TEST(DListOwnership, OwningListDeletesItsItemsBorrowingListNone) {
  Counted::live = 0;
  // Declared outside the blocks so that it outlives both lists. A list must detach its iterators
  // when it is destroyed, or this one would keep a dangling pointer.
  DListIterator<Counted> survivor;
  {
    DList<Counted> owning;
    owning.Append(new Counted(1));
    // A null entry is allowed, and the destruction of the list has to cope with it; it does not
    // add to the live count.
    owning.Append(nullptr);
    owning.Append(new Counted(2));
    survivor.Attach(&owning);
    survivor.Next(true);
    EXPECT_EQ(Counted::live, 2);
  }
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(survivor.GetList(), nullptr);
  // A detached iterator is at both ends at once, so a loop in either direction stops immediately.
  EXPECT_TRUE(survivor.AtEnd());
  EXPECT_TRUE(survivor.AtBegin());
  EXPECT_EQ(survivor.GetPosition(), 0);

  Counted kept(3);
  {
    DList<Counted> borrowing(true);
    borrowing.Append(&kept);
    borrowing.Append(new Counted(4));
    survivor.Attach(&borrowing);
    EXPECT_EQ(Counted::live, 2);
    // The borrowing list will not free this item, so the test does. The list still holds the stale
    // pointer and must not follow it when it is destroyed.
    delete borrowing.Last();
  }
  EXPECT_EQ(Counted::live, 1);
  EXPECT_EQ(survivor.GetList(), nullptr);
  EXPECT_TRUE(survivor.AtEnd());

  // The combining results share the items; they never delete them.
  DList<Counted> source;
  // The counter stands at 2 now: kept and this item. Plus puts the same pointer into the result
  // twice, so a result that owned its items would delete it twice and source a third time.
  source.Append(new Counted(5));
  { DListBase copy = source.Plus(source); }
  EXPECT_EQ(Counted::live, 2);
}

// An item that takes itself out of its list when deleted.
struct SelfRemoving {
  explicit SelfRemoving(DList<SelfRemoving>* l) : list(l) { ++live; }
  // Runs while the owning list is in the middle of its own destruction, so the list must still be
  // able to search and remove at that moment.
  virtual ~SelfRemoving() {
    list->Remove(this);
    --live;
  }
  DList<SelfRemoving>* list;
  static int live;
};
int SelfRemoving::live = 0;

TEST(DListOwnership, ItemLeavingTheListWhileDeletedDoesNotSkipItsSuccessor) {
  {
    DList<SelfRemoving> list;
    // Walking by a plain index would fail here: deleting the first item moves the second to
    // position 1, and the walk goes on at position 2. It would delete the first, third and fifth
    // and leave two alive.
    for (int i = 0; i < 5; ++i) list.Append(new SelfRemoving(&list));
  }
  EXPECT_EQ(SelfRemoving::live, 0);
}

TEST(DListOwnership, MovedListTakesItsItemsAlong) {
  Counted::live = 0;
  {
    DList<Counted> source;
    source.Append(new Counted(1));
    DListIterator<Counted> it(&source);
    it.Next(true);
    // The cast does what std::move does. The pointers change hands and source is left empty, so no
    // item gets deleted by both lists.
    DList<Counted> moved(static_cast<DList<Counted>&&>(source));
    EXPECT_EQ(source.Count(), 0);
    // The iterator is set back to the start, since its old position has no item in the emptied
    // source.
    EXPECT_EQ(it.GetPosition(), 0);
    EXPECT_EQ(moved.Count(), 1);
    EXPECT_TRUE(source.Append(new Counted(2)));  // still usable
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(DListMisuse, SortAndIsSortedNeedAFilter) {
  Counted a(2), b(1);
  DList<Counted> list(true);
  list.Append(&a);
  list.Append(&b);
  EXPECT_FATAL_TEXT(list.Sort(), "Filter required to sort");
  EXPECT_FATAL_TEXT(list.IsSorted(), "Filter required");
  // The filter is demanded before the length is looked at, so even an empty list, which has
  // nothing to sort, ends in the error.
  DList<Counted> empty(true);
  EXPECT_FATAL_TEXT(empty.Sort(), "Filter required to sort");
  EXPECT_FATAL_TEXT(empty.IsSorted(), "Filter required");

  KeyFilter byKey;
  list.SetFilter(&byKey);
  EXPECT_FALSE(list.IsSorted());
  list.Sort();
  EXPECT_TRUE(list.IsSorted());
  EXPECT_EQ(ItemsOf(list), (std::vector<void*>{&b, &a}));
  Counted c(1);
  list.Append(&c);  // 1, 2, 1
  EXPECT_FALSE(list.IsSorted());
  list.RemoveAt(2);  // 1, 1: equal pairs are in order
  EXPECT_TRUE(list.IsSorted());
}

TEST(DListNoMemory, FullArrayThatCannotGrowRefusesTheItem) {
  DList<Counted> list(true);
  Counted items[11];
  for (int i = 0; i < 10; ++i) list.Append(&items[i]);
  DListIterator<Counted> it(&list);
  // Standing on the last item, the iterator would move to 11 if the refused insertion at 1
  // adjusted positions before finding out that there is no room.
  it.SetPosition(10);
  {
    // Allocation fails for as long as this object lives. The inner block ends that state, so the
    // append after it can grow the array.
    testing_alloc::NoMemory noMemory;
    EXPECT_FALSE(list.Append(&items[10]));
    EXPECT_FALSE(list.InsertAt(1, &items[10]));
    EXPECT_EQ(list.Add(&items[10], nullptr), 0);
  }
  EXPECT_EQ(list.Count(), 10);
  EXPECT_EQ(list.Capacity(), 10);
  EXPECT_EQ(it.GetPosition(), 10);
  EXPECT_TRUE(list.Append(&items[10]));
  EXPECT_EQ(list.Last(), &items[10]);
}

TEST(DListNoMemory, IteratorTheRegistryCannotTakeStaysDetached) {
  DList<Counted> list(true);
  Counted a;
  list.Append(&a);
  std::vector<DListIteratorBase*> registered;
  // After ten registrations the next one needs new memory. They are created beforehand because
  // both the iterators and the vector allocate.
  for (int i = 0; i < 10; ++i) registered.push_back(new DListIteratorBase(&list));
  {
    testing_alloc::NoMemory noMemory;
    // A constructor has no return value to report the failure, so GetList giving null is the sign.
    // Such an iterator behaves like one at the end.
    DListIteratorBase extra(&list);
    EXPECT_EQ(extra.GetList(), nullptr);
    EXPECT_TRUE(extra.AtEnd());
    EXPECT_EQ(extra.Next(true), nullptr);
  }
  for (DListIteratorBase* it : registered) {
    // The failed registration must not have disturbed the earlier ones.
    EXPECT_EQ(it->GetList(), &list);
    delete it;
  }
}

}  // namespace
