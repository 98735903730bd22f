// The name block of an archive.

#include "archive/name_pool.h"

#include <cstring>
#include <new>

namespace teskar {

NamePool::~NamePool() { Clear(); }

void NamePool::Clear() {
  delete[] block_;
  block_ = nullptr;
  capacity_ = 0;
  used_ = 0;
}

bool NamePool::Reset(size_t capacity) {
  Clear();
  if (capacity == 0) return true;
  block_ = new (std::nothrow) char[capacity];
  if (block_ == nullptr) return false;
  memset(block_, 0, capacity);
  // Set only now, so a failed allocation leaves 0 here.
  capacity_ = capacity;
  return true;
}

const char* NamePool::Add(const char* text, size_t length) {
  // The terminator needs a byte too: with 8 bytes and 3 used, length 4 fits and 5 does not. used_
  // never passes capacity_, so the subtraction cannot wrap.
  if (block_ == nullptr || length >= capacity_ - used_) return nullptr;
  char* copy = block_ + used_;
  memcpy(copy, text, length);
  copy[length] = '\0';
  used_ += length + 1;
  return copy;
}

}  // namespace teskar
