// The list's slot array. Growth is linear (capacity 10, 20, 30, ...): lists in this
// system stay small, and a fixed step keeps the array no larger than needed.

#include "foundation/dlist_store.h"

#include <cstring>
#include <new>

namespace teskar {

namespace {

// capacity + 1 entries, entry 0 unused; null when it cannot be allocated.
void** NewSlots(uint32_t capacity) { return new (std::nothrow) void*[capacity + 1](); }

}  // namespace

DListStore::DListStore()
    : capacity_(0), count_(0), growBy_(kDefaultGrowBy), slots_(NewSlots(kDefaultGrowBy)) {
  // The capacity stays 0 after a failed allocation, which sends the first Append through Grow
  // instead of letting it write to a null array.
  if (slots_ != nullptr) capacity_ = kDefaultGrowBy;
}

DListStore::DListStore(const DListStore& source)
    : capacity_(0), count_(0), growBy_(source.growBy_), slots_(NewSlots(source.capacity_)) {
  if (slots_ == nullptr) return;
  capacity_ = source.capacity_;
  count_ = source.count_;
  if (source.slots_ != nullptr) {
    memcpy(slots_, source.slots_, (static_cast<size_t>(capacity_) + 1) * sizeof(void*));
  }
}

DListStore::~DListStore() { delete[] slots_; }

bool DListStore::SetCapacity(uint16_t n) {
  if (n < count_) return false;
  void** slots = NewSlots(n);
  if (slots == nullptr) return false;
  if (slots_ != nullptr) {
    // The extra entry accounts for unused slot 0; copying only count_ entries would lose the last
    // item.
    memcpy(slots, slots_, (static_cast<size_t>(count_) + 1) * sizeof(void*));
  }
  delete[] slots_;
  slots_ = slots;
  capacity_ = n;
  return true;
}

void DListStore::SetGrowBy(uint16_t n) { growBy_ = n; }

bool DListStore::Grow() {
  if (capacity_ >= kMaxCapacity) return false;
  const uint32_t step = growBy_ > 0 ? growBy_ : 1;
  // Added in 32 bits so that the sum can pass the 16-bit limit before it is cut: 65530 + 10 gives
  // 65540, which becomes 65535.
  uint32_t capacity = capacity_ + step;
  if (capacity > kMaxCapacity) capacity = kMaxCapacity;
  void** slots = NewSlots(capacity);
  if (slots == nullptr) return false;
  if (slots_ != nullptr) {
    memcpy(slots, slots_, (static_cast<size_t>(capacity_) + 1) * sizeof(void*));
  }
  delete[] slots_;
  slots_ = slots;
  capacity_ = static_cast<uint16_t>(capacity);
  return true;
}

bool DListStore::Reserve() {
  // Checked apart from the capacity, because an array of 65535 slots has room for one item more
  // than a store may hold.
  if (count_ >= kMaxItems) return false;
  return count_ + 1 <= capacity_ || Grow();
}

bool DListStore::Append(void* item) {
  if (!Reserve()) return false;
  slots_[++count_] = item;
  return true;
}

bool DListStore::InsertAt(uint16_t p, void* item) {
  if (p < 1 || p > count_ + 1) return false;
  // The range check comes first, since p - 1 would wrap to 65535 for p = 0.
  return InsertAfter(static_cast<uint16_t>(p - 1), item);
}

bool DListStore::InsertAfter(uint16_t p, void* item) {
  if (p > count_ || !Reserve()) return false;
  // With 5 items and p = 2, slots 3..5 move to 4..6 and slot 3 becomes free. The ranges overlap,
  // hence memmove. Reserve must run before this, as it may replace slots_.
  memmove(&slots_[p + 2], &slots_[p + 1], static_cast<size_t>(count_ - p) * sizeof(void*));
  slots_[p + 1] = item;
  ++count_;
  return true;
}

uint16_t DListStore::SetAt(uint16_t p, void* item) {
  void** slot = SlotAddress(p);
  if (slot == nullptr) return 0;
  *slot = item;
  return p;
}

void* DListStore::RemoveAt(uint16_t p) {
  if (p < 1 || p > count_) return nullptr;
  void* item = slots_[p];
  // With 5 items and p = 2, slots 3..5 slide down to 2..4. Slot 5 keeps its old pointer, but At
  // and SlotAddress stop at the count and no longer reach it.
  memmove(&slots_[p], &slots_[p + 1], static_cast<size_t>(count_ - p) * sizeof(void*));
  --count_;
  return item;
}

bool DListStore::Remove(const void* item) {
  const uint16_t p = Find(item);
  if (p == 0) return false;
  RemoveAt(p);
  return true;
}

void DListStore::Clear() { count_ = 0; }

uint16_t DListStore::Find(const void* item) const {
  for (uint32_t p = 1; p <= count_; ++p) {
    if (slots_[p] == item) return static_cast<uint16_t>(p);
  }
  return 0;
}

bool DListStore::Add(void* item) { return Append(item); }

}  // namespace teskar
