// The registered iterator. Its position is that of the item it returned last, so the
// adjustments below keep it on that item as the list changes around it.

#include "foundation/dlist_iterator.h"

#include "foundation/dlist.h"
#include "foundation/misuse.h"

namespace teskar {

// Steps a 16-bit position through a list, asking the list for its count and for the item one place
// before or after. The walk and the list's notifications share that position: Next and Prev move
// it, while OnInsert, OnRemove and OnClear correct it after the list has changed. The direction
// left by Reset or ToEnd decides what the removal of the current item does to it. A null list
// pointer marks the detached state, in which stepping yields null.
DListIteratorBase::DListIteratorBase(DListBase* list)
    : list_(list), tag_(0), position_(0), direction_(0) {
  if (list_ != nullptr) Register();
  Reset();
}

DListIteratorBase::~DListIteratorBase() { Unregister(); }

void DListIteratorBase::Attach(DListBase* list) {
  if (list_ != nullptr) {
    Unregister();
    position_ = 0;
  }
  list_ = list;
  if (list_ != nullptr) Register();
  Reset();
}

int32_t DListIteratorBase::SetTag(int32_t tag) {
  const int32_t previous = tag_;
  tag_ = tag;
  return previous;
}

int32_t DListIteratorBase::ClearTag() { return SetTag(0); }

void DListIteratorBase::Reset() {
  position_ = 0;
  direction_ = 0;
}

void DListIteratorBase::ToEnd() {
  if (list_ == nullptr) return;
  position_ = static_cast<uint16_t>(list_->Count() + 1);  // a list holds at most 65534
  direction_ = 1;
}

void* DListIteratorBase::Next(bool advance) {
  void* item = nullptr;
  if (list_ != nullptr && position_ < list_->Count()) {
    item = list_->At(static_cast<uint16_t>(position_ + 1));
  }
  if (advance && position_ < UINT16_MAX) ++position_;
  return item;
}

void* DListIteratorBase::Prev(bool advance) {
  void* item = nullptr;
  // With 3 items ToEnd leaves position 4, so successive calls read items 3, 2 and 1; at position 1
  // AtBegin is true and the next call gives null.
  if (position_ >= 1 && !AtBegin()) item = list_->At(static_cast<uint16_t>(position_ - 1));
  if (advance && position_ > 0) --position_;
  return item;
}

bool DListIteratorBase::AtEnd() const {
  return list_ == nullptr || list_->Count() == 0 || position_ >= list_->Count();
}

bool DListIteratorBase::AtBegin() const {
  return list_ == nullptr || list_->Count() == 0 || position_ <= 1;
}

uint16_t DListIteratorBase::GetPosition() const { return position_; }

void DListIteratorBase::SetPosition(uint16_t position) { position_ = position; }

bool DListIteratorBase::MoveTo(void* item) {
  if (list_ == nullptr) EndOnMisuse("DList - Invalid List");
  const uint16_t position = list_->IndexOf(item);
  if (position == 0) return false;
  position_ = position;
  return true;
}

void DListIteratorBase::Register() {
  if (list_ == nullptr) EndOnMisuse("ListError_InvalidList");
  if (!list_->RegisterIterator(this)) Detach();
}

void DListIteratorBase::Unregister() {
  if (list_ != nullptr) list_->UnregisterIterator(this);
}

void DListIteratorBase::Detach() {
  list_ = nullptr;
  position_ = 0;
}

void DListIteratorBase::OnClear() { position_ = 0; }

void DListIteratorBase::OnRemove(uint16_t position, uint16_t newCount) {
  if (position_ == 0) return;
  // Standing on 3 when item 3 is removed, a forward walk drops to 2 so that Next reads the new
  // item 3; a backward walk stays at 3 so that Prev reads item 2.
  if (position_ > position || (position_ == position && direction_ == 0)) --position_;
}

void DListIteratorBase::OnInsert(uint16_t position) {
  // An iterator still at 0 is not moved by an insertion at 1, so a forward walk that has not begun
  // will return the new item.
  if (position <= position_ && position_ < UINT16_MAX) ++position_;
}

}  // namespace teskar
