// The growable array of item pointers inside every list, also used as the registry of
// the iterators walking a list. Positions are 1-based and slot 0 is never used. The
// store moves pointers only: it never creates, copies or deletes the items.
//
// Counts and positions are 16-bit. A store holds at most kMaxItems pointers, so that
// the position just after the last item (count + 1, where a backward walk starts) is
// still a 16-bit position. Storing beyond that, or when the array cannot grow, is
// refused and reported by the result, with the store unchanged.

#ifndef FOUNDATION_DLIST_STORE_H_
#define FOUNDATION_DLIST_STORE_H_

#include <cstdint>

namespace teskar {

class DListStore {
 public:
  static constexpr uint16_t kMaxItems = 65534;
  static constexpr uint16_t kMaxCapacity = 65535;
  static constexpr uint16_t kDefaultGrowBy = 10;

  // Empty, with capacity 10 (0 when the array cannot be allocated).
  DListStore();
  // The same pointers in the same order, with the source's capacity and grow step;
  // empty with capacity 0 when the array cannot be allocated.
  DListStore(const DListStore& source);
  DListStore& operator=(const DListStore&) = delete;
  // Frees the array, never the items.
  virtual ~DListStore();

  uint16_t Capacity() const { return capacity_; }
  uint16_t Count() const { return count_; }
  // The item at a position in 1..count; null for any other position.
  void* At(uint16_t position) const {
    return position >= 1 && position <= count_ ? slots_[position] : nullptr;
  }
  // The slot at a position in 1..count, to read or write the item pointer in place;
  // null for any other position.
  void** SlotAddress(uint16_t position) {
    return position >= 1 && position <= count_ ? &slots_[position] : nullptr;
  }

  // Reallocates to exactly `n` usable slots, keeping the items. False, changing
  // nothing, when n is below the count or the array cannot be allocated.
  virtual bool SetCapacity(uint16_t n);
  // Slots added when the array is full; a step of 0 grows by one slot.
  virtual void SetGrowBy(uint16_t n);
  // Stores the item at count + 1, growing first when full. False when refused.
  virtual bool Append(void* item);
  // Moves items p..count up and stores the item at p. False when refused or when p
  // is outside 1..count + 1.
  virtual bool InsertAt(uint16_t p, void* item);
  // Moves items p + 1..count up and stores the item at p + 1. False when refused or
  // when p is outside 0..count.
  virtual bool InsertAfter(uint16_t p, void* item);
  // Overwrites the slot; returns the position, or 0 when it is outside 1..count.
  virtual uint16_t SetAt(uint16_t p, void* item);
  // Returns the item at p and closes the gap; null, changing nothing, when p is
  // outside 1..count.
  virtual void* RemoveAt(uint16_t p);
  // Removes the first slot holding this pointer; false when there is none.
  virtual bool Remove(const void* item);
  // Count 0; the array stays allocated.
  virtual void Clear();
  // Position of the first slot holding this pointer, 0 when absent.
  virtual uint16_t Find(const void* item) const;
  // Same as Append.
  virtual bool Add(void* item);
  // Enlarges the array by the grow step (up to kMaxCapacity slots). False when it
  // cannot grow.
  virtual bool Grow();

 private:
  // Makes room for one more item; false when the store is at its limit or cannot grow.
  bool Reserve();

  uint16_t capacity_;
  uint16_t count_;
  uint16_t growBy_;
  void** slots_;  // capacity + 1 entries, or null while the capacity is 0
};

}  // namespace teskar

#endif  // FOUNDATION_DLIST_STORE_H_
