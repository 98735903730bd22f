// Lets a test make the library's non-throwing allocations fail, to show what a
// string or list does when no memory is to be had. Only `new (std::nothrow)` is
// affected; everything else allocates as usual.

#ifndef TESTS_FOUNDATION_ALLOCATION_FAILURE_H_
#define TESTS_FOUNDATION_ALLOCATION_FAILURE_H_

namespace testing_alloc {

// While an object of this class lives, every non-throwing allocation fails.
class NoMemory {
 public:
  NoMemory();
  ~NoMemory();
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
};

}  // namespace testing_alloc

#endif  // TESTS_FOUNDATION_ALLOCATION_FAILURE_H_
