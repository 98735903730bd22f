// The ordered container of the system: item pointers at 1-based positions, an
// optional filter for sorting, and a registry of the iterators walking the list,
// which are told of every insertion and removal. Removing an item never deletes it;
// only the destruction of an owning typed list (borrowed-items flag clear) does.
//
// A list holds at most DListStore::kMaxItems (65534) items. An operation that would
// store more, or whose array cannot grow, stores nothing and says so by its result
// (false, or position 0); the item then stays the caller's. The family's four misuse
// errors (an iterator without a list, sorting or checking order without a filter) end
// the process through the misuse handler (misuse.h).

#ifndef FOUNDATION_DLIST_H_
#define FOUNDATION_DLIST_H_

#include <cstdint>

#include "foundation/dlist_filter.h"
#include "foundation/dlist_iterator.h"
#include "foundation/dlist_store.h"

namespace teskar {

// The untyped list. Its combining operations (Plus, Union, Missing, Minus) return new
// untyped lists holding the same item pointers; an untyped list never deletes items.
class DListBase {
 public:
  // Empty store (capacity 10), empty registry, no filter.
  explicit DListBase(bool borrowedItems = false);
  // The source's items in the same order, an empty registry, no filter.
  DListBase(const DListBase& source, bool borrowedItems);
  DListBase(const DListBase& source) : DListBase(source, source.borrowed_) {}
  // Takes over the source's items (the source is left empty, its iterators at 0).
  DListBase(DListBase&& source) noexcept;
  DListBase& operator=(const DListBase&) = delete;
  // Detaches every registered iterator and frees the store and the registry; never
  // deletes items.
  virtual ~DListBase();

  uint16_t Count() const { return store_ != nullptr ? store_->Count() : 0; }
  uint16_t Capacity() const { return store_ != nullptr ? store_->Capacity() : 0; }
  bool BorrowsItems() const { return borrowed_; }
  DListFilter* GetFilter() const { return filter_; }

  // Takes over `store` and hands the previous one to the caller, who then owns it.
  // Null changes nothing and returns null. Iterators are not told.
  virtual DListStore* SetStore(DListStore* store);
  // Both return the previous filter.
  virtual DListFilter* SetFilter(DListFilter* filter);
  virtual DListFilter* ClearFilter();

  // The item at position 1, at position count, at a position in 1..count; null for
  // an empty list or a position outside. Not virtual: a typed list's forms of the
  // same names take their place.
  void* First() const { return At(1); }
  void* Last() const { return At(Count()); }
  void* At(uint16_t position) const { return store_ != nullptr ? store_->At(position) : nullptr; }
  // Position of the first slot holding this pointer, 0 when absent.
  virtual uint16_t IndexOf(const void* item) const;
  // Position of the first item that `filter` does not reject; 0 when there is none
  // (or no filter).
  virtual uint16_t FindFirst(DListFilter* filter) const;
  // Removes the first slot holding this pointer and returns the item, or null (and
  // nothing changes) when absent.
  virtual void* Remove(void* item);
  // Removes the item at a position, tells every iterator and returns the item; null,
  // changing nothing, for a position outside 1..count. Not virtual, as First.
  void* RemoveAt(uint16_t position);
  // Count 0 and every iterator at position 0; deletes nothing.
  virtual void RemoveAll();
  // Without a filter, appends. With one, inserts before the first item that compares
  // greater than the new one, or right after the first item that compares equal: a
  // new item lands after the first equal item, not after the last. The list's own
  // filter is not used. Returns the new item's position, 0 when refused.
  virtual uint16_t Add(void* item, DListFilter* filter = nullptr);

  // A new list: this one's items, then all of the other's.
  virtual DListBase Plus(const DListBase& other) const;
  // Appends the other's items in order, telling the iterators after each. On the list
  // itself, appends each item once.
  virtual DListBase& AppendItemsOf(const DListBase& other);
  // RemoveAll, then AppendItemsOf(other); on the list itself this empties it.
  virtual DListBase& AssignFrom(const DListBase& other);
  // A new list: this one's items, then each of the other's items that the new list
  // does not hold yet (pointer identity), in the other's order.
  virtual DListBase Union(const DListBase& other) const;
  // A new list of the other's items that this list does not hold, in the other's
  // order (repeats kept).
  virtual DListBase Missing(const DListBase& other) const;
  // A new list: this one's items after RemoveItemsOf(other).
  virtual DListBase Minus(const DListBase& other) const;
  // For each item of the other list, removes its first occurrence here, if any.
  virtual DListBase& RemoveItemsOf(const DListBase& other);

  // Quicksort with Hoare partitioning by the list's own filter; not stable. Iterators
  // are not told. Without a filter: EndOnMisuse "Filter required to sort".
  virtual void Sort();
  // False when some item compares greater (1) than the next one. Without a filter:
  // EndOnMisuse "Filter required".
  virtual bool IsSorted() const;
  // Reverses the order in place; iterators are not told.
  virtual void Reverse();
  // Tells every registered iterator that an item now sits at `position`.
  virtual void NotifyInsert(uint16_t position);
  // Adds the iterator to the registry unless it is there; false when the registry
  // cannot take it.
  virtual bool RegisterIterator(DListIteratorBase* iterator);
  virtual void UnregisterIterator(DListIteratorBase* iterator);
  // (low + high) / 2 rounded down: the sort's pivot position.
  virtual uint16_t Middle(uint16_t low, uint16_t high) const;
  // One partition step of the sort over positions low..high; returns the split p,
  // low <= p < high, such that no item in low..p is greater than any in p + 1..high.
  // REQUIRES: a filter is set and low < high <= Count().
  virtual uint16_t Partition(uint16_t low, uint16_t high);

 protected:
  // For the typed lists: stores the item and tells the iterators as each insertion
  // form requires. False, with nothing changed, when refused.
  bool StoreAppend(void* item);
  bool StoreInsertAt(uint16_t position, void* item);
  bool StoreInsertAfter(uint16_t position, void* item);
  uint16_t StoreReplace(uint16_t position, void* item);
  void** StoreSlot(uint16_t position);

 private:
  void NotifyClear();
  void NotifyRemove(uint16_t position, uint16_t newCount);
  void Swap(uint16_t i, uint16_t j);
  // The sort of low..high; see Sort.
  void SortRange(uint16_t low, uint16_t high);
  void SortRangeShallow(uint16_t low, uint16_t high);

  DListFilter* filter_;    // not owned
  DListStore* store_;      // owned; null only when it could not be allocated
  bool borrowed_;          // when set, a typed list never deletes its items
  DListStore* iterators_;  // owned registry of DListIteratorBase*
};

// The typed list. Unless its borrowed-items flag is set it owns its items: its
// destructor deletes every non-null item, first to last, through the item's
// destructor.
template <class T>
class DList : public DListBase {
 public:
  explicit DList(bool borrowedItems = false) : DListBase(borrowedItems) {}
  // Takes over the source's items and their ownership.
  DList(DList&& source) noexcept : DListBase(static_cast<DListBase&&>(source)) {}
  // Two owning lists must never share items.
  DList(const DList&) = delete;
  DList& operator=(const DList&) = delete;
  ~DList() override;

  using DListBase::Add;
  using DListBase::Remove;

  virtual T* First() const { return static_cast<T*>(DListBase::First()); }
  virtual T* Last() const { return static_cast<T*>(DListBase::Last()); }
  virtual T* At(uint16_t position) const { return static_cast<T*>(DListBase::At(position)); }
  virtual T* Remove(T* item) { return static_cast<T*>(DListBase::Remove(item)); }
  virtual T* RemoveAt(uint16_t position) { return static_cast<T*>(DListBase::RemoveAt(position)); }
  // Stores the item at count + 1 and tells the iterators. False when refused.
  virtual bool Append(T* item) { return StoreAppend(item); }
  virtual uint16_t Add(T* item, DListFilter* filter) { return DListBase::Add(item, filter); }
  // Stores the item at `position` (1..count + 1) and tells the iterators that an
  // item sits at position - 1, so an iterator standing there moves on to the new item.
  // False when refused or out of range.
  virtual bool InsertAt(uint16_t position, T* item) { return StoreInsertAt(position, item); }
  // Stores the item at position + 1 (`position` in 0..count) and tells the iterators.
  // False when refused or out of range.
  virtual bool InsertAfter(uint16_t position, T* item) { return StoreInsertAfter(position, item); }
  // Overwrites the slot without telling the iterators; returns the position, or 0
  // when it is outside 1..count.
  virtual uint16_t Replace(uint16_t position, T* item) { return StoreReplace(position, item); }
  // The slot at a position in 1..count, through which the item pointer can be read or
  // written; null outside. Valid until the list next grows.
  virtual void** ItemAddress(uint16_t position) { return StoreSlot(position); }
};

template <class T>
DList<T>::~DList() {
  if (BorrowsItems()) return;
  // Walked with an iterator, so that an item whose destructor takes it out of the
  // list does not make the walk skip its successor.
  DListIterator<T> walk(this);
  if (walk.GetList() != nullptr) {
    walk.Reset();
    while (!walk.AtEnd()) delete walk.Next(true);
  } else {
    for (uint32_t p = 1; p <= Count(); ++p) delete At(static_cast<uint16_t>(p));
  }
  RemoveAll();
}

}  // namespace teskar

#endif  // FOUNDATION_DLIST_H_
