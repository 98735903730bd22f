// A cursor over one list, registered with it so that it keeps standing on the same
// item when items are inserted or removed. A caller walking forward may remove the
// item that Next just returned, and the walk goes on with the following item. Sorting
// and reversing do not tell iterators; their positions then keep their numbers.
//
// Walking forward: Reset, then Next while !AtEnd(). Backward: ToEnd, then Prev while
// !AtBegin(); this returns the items from position count down to 1. When its list is
// destroyed the iterator is detached and answers AtEnd and AtBegin with true.

#ifndef FOUNDATION_DLIST_ITERATOR_H_
#define FOUNDATION_DLIST_ITERATOR_H_

#include <cstdint>

namespace teskar {

class DListBase;

class DListIteratorBase {
 public:
  // Tag 0, position 0, registered with `list` when there is one, then Reset.
  explicit DListIteratorBase(DListBase* list = nullptr);
  DListIteratorBase(const DListIteratorBase&) = delete;
  DListIteratorBase& operator=(const DListIteratorBase&) = delete;
  // Unregisters.
  virtual ~DListIteratorBase();

  // The list walked, or null when detached.
  DListBase* GetList() const { return list_; }

  // Leaves the current list (position 0), takes `list` (which may be null),
  // registers with it and resets.
  virtual void Attach(DListBase* list);
  // The owner's value; the family never reads it. Both return the previous tag.
  virtual int32_t SetTag(int32_t tag);
  virtual int32_t ClearTag();
  // Position 0, walking forward.
  virtual void Reset();
  // When attached: position count + 1, walking backward.
  virtual void ToEnd();
  // The item at position + 1 while position < count, else null; `advance` moves the
  // position up by one in either case (it stops at 65535 rather than wrap). Not
  // virtual: the typed iterator's Next takes its place.
  void* Next(bool advance = true);
  // The item at position - 1 while !AtBegin(), else null; `advance` moves the position
  // down by one (not below 0).
  void* Prev(bool advance = true);
  // True when detached, when the list is empty or when position >= count.
  virtual bool AtEnd() const;
  // True when detached, when the list is empty or when position <= 1.
  virtual bool AtBegin() const;
  // The position of the item returned last (0 before the first).
  virtual uint16_t GetPosition() const;
  // Sets the position; the direction stays.
  virtual void SetPosition(uint16_t position);
  // Stands on the first slot holding `item`: true, or false with nothing changed when
  // the list does not hold it. Detached: EndOnMisuse "DList - Invalid List".
  virtual bool MoveTo(void* item);
  // Registers with the list, so that it is told of changes. Detached: EndOnMisuse
  // "ListError_InvalidList". Should the list's registry be unable to take it, the
  // iterator detaches rather than walk a list that would not keep it informed.
  virtual void Register();
  // When attached, stops being told of the list's changes, including its end.
  virtual void Unregister();
  // List null, position 0; called by the list's destructor.
  virtual void Detach();
  // Called by the list after RemoveAll: position 0.
  virtual void OnClear();
  // Called by the list after the item at `position` was removed, leaving `newCount`
  // items. Keeps the iterator on its item; walking forward on the removed item itself,
  // it steps back so that Next returns the item that moved into its place.
  virtual void OnRemove(uint16_t position, uint16_t newCount);
  // Called by the list after an item was inserted so that it sits at `position`: an
  // iterator at or after that position moves up by one.
  virtual void OnInsert(uint16_t position);

 private:
  DListBase* list_;
  int32_t tag_;
  uint16_t position_;
  int32_t direction_;  // 0 forward (after Reset), 1 backward (after ToEnd)
};

template <class T>
class DListIterator : public DListIteratorBase {
 public:
  explicit DListIterator(DListBase* list = nullptr) : DListIteratorBase(list) {}

  virtual T* Next(bool advance = true) { return static_cast<T*>(DListIteratorBase::Next(advance)); }
  virtual T* Prev(bool advance = true) { return static_cast<T*>(DListIteratorBase::Prev(advance)); }
};

}  // namespace teskar

#endif  // FOUNDATION_DLIST_ITERATOR_H_
