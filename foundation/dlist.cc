// The untyped list. Searches by pointer are linear; the combining operations index
// the pointers in a hash set instead of searching once per item, which gives the same
// lists without growing with the product of the two lengths.

#include "foundation/dlist.h"

#include <cstddef>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/misuse.h"

namespace teskar {

DListBase::DListBase(bool borrowedItems)
    : filter_(nullptr),
      store_(new (std::nothrow) DListStore()),
      borrowed_(borrowedItems),
      iterators_(new (std::nothrow) DListStore()) {}

DListBase::DListBase(const DListBase& source, bool borrowedItems)
    : filter_(nullptr),
      store_(source.store_ != nullptr ? new (std::nothrow) DListStore(*source.store_)
                                      : new (std::nothrow) DListStore()),
      borrowed_(borrowedItems),
      iterators_(new (std::nothrow) DListStore()) {}

DListBase::DListBase(DListBase&& source) noexcept
    : filter_(nullptr),
      store_(source.store_),
      borrowed_(source.borrowed_),
      iterators_(new (std::nothrow) DListStore()) {
  source.store_ = new (std::nothrow) DListStore();
  source.NotifyClear();
}

DListBase::~DListBase() {
  if (iterators_ != nullptr) {
    for (uint32_t p = 1; p <= iterators_->Count(); ++p) {
      static_cast<DListIteratorBase*>(iterators_->At(static_cast<uint16_t>(p)))->Detach();
    }
  }
  delete store_;
  delete iterators_;
}

DListStore* DListBase::SetStore(DListStore* store) {
  if (store == nullptr) return nullptr;
  DListStore* previous = store_;
  store_ = store;
  return previous;
}

DListFilter* DListBase::SetFilter(DListFilter* filter) {
  DListFilter* previous = filter_;
  filter_ = filter;
  return previous;
}

DListFilter* DListBase::ClearFilter() { return SetFilter(nullptr); }

uint16_t DListBase::IndexOf(const void* item) const {
  return store_ != nullptr ? store_->Find(item) : 0;
}

uint16_t DListBase::FindFirst(DListFilter* filter) const {
  if (filter == nullptr) return 0;
  for (uint32_t p = 1; p <= Count(); ++p) {
    if (!filter->Rejects(At(static_cast<uint16_t>(p)))) return static_cast<uint16_t>(p);
  }
  return 0;
}

void* DListBase::Remove(void* item) {
  const uint16_t position = IndexOf(item);
  if (position == 0) return nullptr;
  return RemoveAt(position);
}

void* DListBase::RemoveAt(uint16_t position) {
  if (position < 1 || position > Count()) return nullptr;
  void* item = store_->RemoveAt(position);
  NotifyRemove(position, Count());
  return item;
}

void DListBase::RemoveAll() {
  if (store_ != nullptr) store_->Clear();
  NotifyClear();
}

uint16_t DListBase::Add(void* item, DListFilter* filter) {
  if (filter == nullptr) return StoreAppend(item) ? Count() : 0;
  if (store_ == nullptr) return 0;
  const uint32_t count = Count();
  uint32_t position = count + 1;
  for (uint32_t i = 1; i <= count; ++i) {
    const int order = filter->Compare(At(static_cast<uint16_t>(i)), item);
    if (order >= 0) {
      position = order == 0 ? i + 1 : i;
      break;
    }
  }
  if (!store_->InsertAt(static_cast<uint16_t>(position), item)) return 0;
  NotifyInsert(static_cast<uint16_t>(position));
  return static_cast<uint16_t>(position);
}

DListBase DListBase::Plus(const DListBase& other) const {
  DListBase result(*this, false);
  result.AppendItemsOf(other);
  return result;
}

DListBase& DListBase::AppendItemsOf(const DListBase& other) {
  // The count is taken first, so that the list appended to itself stops after its
  // original items.
  const uint32_t count = other.Count();
  for (uint32_t p = 1; p <= count; ++p) {
    if (!StoreAppend(other.At(static_cast<uint16_t>(p)))) break;
  }
  return *this;
}

DListBase& DListBase::AssignFrom(const DListBase& other) {
  RemoveAll();
  if (&other != this) AppendItemsOf(other);
  return *this;
}

DListBase DListBase::Union(const DListBase& other) const {
  DListBase result(*this, false);
  std::unordered_set<const void*> held;
  held.reserve(static_cast<size_t>(Count()) + other.Count());
  for (uint32_t p = 1; p <= result.Count(); ++p) held.insert(result.At(static_cast<uint16_t>(p)));
  for (uint32_t p = 1; p <= other.Count(); ++p) {
    void* item = other.At(static_cast<uint16_t>(p));
    if (held.insert(item).second && !result.StoreAppend(item)) break;
  }
  return result;
}

DListBase DListBase::Missing(const DListBase& other) const {
  DListBase result(false);
  std::unordered_set<const void*> held;
  held.reserve(Count());
  for (uint32_t p = 1; p <= Count(); ++p) held.insert(At(static_cast<uint16_t>(p)));
  for (uint32_t p = 1; p <= other.Count(); ++p) {
    void* item = other.At(static_cast<uint16_t>(p));
    if (held.count(item) == 0 && !result.StoreAppend(item)) break;
  }
  return result;
}

DListBase DListBase::Minus(const DListBase& other) const {
  DListBase result(*this, false);
  result.RemoveItemsOf(other);
  return result;
}

DListBase& DListBase::RemoveItemsOf(const DListBase& other) {
  // Removing the first occurrence of each of the other's items in turn removes, for
  // every pointer, its first k occurrences here, k being how often the other list
  // holds it. One pass does that; the iterators then hear of the removals in
  // ascending order, which leaves each of them where the one-by-one removals would.
  if (store_ == nullptr || Count() == 0 || other.Count() == 0) return *this;
  std::unordered_map<const void*, uint32_t> toRemove;
  toRemove.reserve(other.Count());
  for (uint32_t p = 1; p <= other.Count(); ++p) ++toRemove[other.At(static_cast<uint16_t>(p))];
  const uint32_t count = Count();
  std::vector<uint16_t> removedAt;
  uint32_t kept = 0;
  for (uint32_t p = 1; p <= count; ++p) {
    void* item = store_->At(static_cast<uint16_t>(p));
    auto found = toRemove.find(item);
    if (found != toRemove.end() && found->second > 0) {
      --found->second;
      removedAt.push_back(static_cast<uint16_t>(kept + 1));
    } else {
      *store_->SlotAddress(static_cast<uint16_t>(++kept)) = item;
    }
  }
  if (removedAt.empty()) return *this;
  while (store_->Count() > kept) store_->RemoveAt(store_->Count());
  uint32_t remaining = count;
  for (uint16_t position : removedAt) NotifyRemove(position, static_cast<uint16_t>(--remaining));
  return *this;
}

void DListBase::Sort() {
  if (filter_ == nullptr) EndOnMisuse("Filter required to sort");
  if (Count() < 2) return;
  SortRange(1, Count());
}

void DListBase::SortRange(uint16_t low, uint16_t high) {
  // The order of partition steps is that of "p = Partition(low, high); sort low..p;
  // go on with p + 1..high". But the ranges still to do wait on a stack of their own
  // instead of the call stack, whose depth the input could drive to the item count.
  // The waiting ranges lie next to each other, each one starting right after the
  // range before it ends, so only their ends are kept.
  uint16_t* pendingHigh = new (std::nothrow) uint16_t[Count()];
  if (pendingHigh == nullptr) {
    SortRangeShallow(low, high);
    return;
  }
  uint32_t depth = 0;
  uint32_t lo = low;
  uint32_t hi = high;
  for (;;) {
    while (lo < hi) {
      uint32_t p = Partition(static_cast<uint16_t>(lo), static_cast<uint16_t>(hi));
      if (p < lo || p >= hi) p = lo;  // only an inconsistent filter gets here
      pendingHigh[depth++] = static_cast<uint16_t>(hi);
      hi = p;
    }
    if (depth == 0) break;
    lo = hi + 1;
    hi = pendingHigh[--depth];
  }
  delete[] pendingHigh;
}

void DListBase::SortRangeShallow(uint16_t low, uint16_t high) {
  // Without room for the stack: the smaller side first, recursively, which bounds the
  // depth by log2 of the count. The order is the same, since the two sides of a
  // partition never mix; only the sequence of the filter's calls differs.
  uint32_t lo = low;
  uint32_t hi = high;
  while (lo < hi) {
    uint32_t p = Partition(static_cast<uint16_t>(lo), static_cast<uint16_t>(hi));
    if (p < lo || p >= hi) p = lo;
    if (p - lo < hi - p - 1) {
      SortRangeShallow(static_cast<uint16_t>(lo), static_cast<uint16_t>(p));
      lo = p + 1;
    } else {
      SortRangeShallow(static_cast<uint16_t>(p + 1), static_cast<uint16_t>(hi));
      hi = p;
    }
  }
}

uint16_t DListBase::Middle(uint16_t low, uint16_t high) const {
  return static_cast<uint16_t>((static_cast<uint32_t>(low) + high) / 2);
}

uint16_t DListBase::Partition(uint16_t low, uint16_t high) {
  if (filter_ == nullptr || low >= high || high > Count()) return low;
  void* pivot = At(Middle(low, high));
  int32_t i = low - 1;
  int32_t j = high + 1;
  for (;;) {
    // A consistent filter stops both scans inside low..high; the bounds only keep an
    // inconsistent one from walking off the slots.
    do {
      --j;
    } while (filter_->Compare(At(static_cast<uint16_t>(j)), pivot) == 1 && j > low);
    do {
      ++i;
    } while (filter_->Compare(At(static_cast<uint16_t>(i)), pivot) == -1 && i < high);
    if (i >= j) return static_cast<uint16_t>(j);
    filter_->OnSwap(this, static_cast<uint16_t>(i), static_cast<uint16_t>(j));
    Swap(static_cast<uint16_t>(i), static_cast<uint16_t>(j));
  }
}

bool DListBase::IsSorted() const {
  if (filter_ == nullptr) EndOnMisuse("Filter required");
  for (uint32_t p = 1; p < Count(); ++p) {
    if (filter_->Compare(At(static_cast<uint16_t>(p)), At(static_cast<uint16_t>(p + 1))) == 1) {
      return false;
    }
  }
  return true;
}

void DListBase::Reverse() {
  const uint32_t count = Count();
  for (uint32_t i = 1; i <= count / 2; ++i) {
    Swap(static_cast<uint16_t>(i), static_cast<uint16_t>(count - i + 1));
  }
}

void DListBase::Swap(uint16_t i, uint16_t j) {
  void** a = store_->SlotAddress(i);
  void** b = store_->SlotAddress(j);
  std::swap(*a, *b);
}

void DListBase::NotifyInsert(uint16_t position) {
  if (iterators_ == nullptr) return;
  for (uint32_t p = 1; p <= iterators_->Count(); ++p) {
    static_cast<DListIteratorBase*>(iterators_->At(static_cast<uint16_t>(p)))->OnInsert(position);
  }
}

void DListBase::NotifyRemove(uint16_t position, uint16_t newCount) {
  if (iterators_ == nullptr) return;
  for (uint32_t p = 1; p <= iterators_->Count(); ++p) {
    static_cast<DListIteratorBase*>(iterators_->At(static_cast<uint16_t>(p)))
        ->OnRemove(position, newCount);
  }
}

void DListBase::NotifyClear() {
  if (iterators_ == nullptr) return;
  for (uint32_t p = 1; p <= iterators_->Count(); ++p) {
    static_cast<DListIteratorBase*>(iterators_->At(static_cast<uint16_t>(p)))->OnClear();
  }
}

bool DListBase::RegisterIterator(DListIteratorBase* iterator) {
  if (iterator == nullptr || iterators_ == nullptr) return false;
  if (iterators_->Find(iterator) != 0) return true;
  return iterators_->Append(iterator);
}

void DListBase::UnregisterIterator(DListIteratorBase* iterator) {
  if (iterators_ != nullptr) iterators_->Remove(iterator);
}

bool DListBase::StoreAppend(void* item) {
  if (store_ == nullptr || !store_->Append(item)) return false;
  NotifyInsert(Count());
  return true;
}

bool DListBase::StoreInsertAt(uint16_t position, void* item) {
  if (store_ == nullptr || !store_->InsertAt(position, item)) return false;
  NotifyInsert(static_cast<uint16_t>(position - 1));
  return true;
}

bool DListBase::StoreInsertAfter(uint16_t position, void* item) {
  if (store_ == nullptr || !store_->InsertAfter(position, item)) return false;
  NotifyInsert(static_cast<uint16_t>(position + 1));
  return true;
}

uint16_t DListBase::StoreReplace(uint16_t position, void* item) {
  return store_ != nullptr ? store_->SetAt(position, item) : 0;
}

void** DListBase::StoreSlot(uint16_t position) {
  return store_ != nullptr ? store_->SlotAddress(position) : nullptr;
}

}  // namespace teskar
