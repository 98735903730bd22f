// Arrays whose elements a step fills in full right after sizing them: resizing a
// std::vector clears every byte first, which for arrays the size of a table is a
// pass over memory that the filling pass makes again.

#ifndef FOUNDATION_UNINITIALIZED_H_
#define FOUNDATION_UNINITIALIZED_H_

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace teskar {

// std::allocator, except that an element made without a value is left as the
// memory held it (default-initialised) instead of being set to zero.
template <class T>
class UninitializedAllocator : public std::allocator<T> {
 public:
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A vector whose resize() leaves the new elements' values undefined: the caller
// must write every one before reading it.
template <class T>
using UninitializedVector = std::vector<T, UninitializedAllocator<T>>;

}  // namespace teskar

#endif  // FOUNDATION_UNINITIALIZED_H_
