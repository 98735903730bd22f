// Replaces the non-throwing forms of operator new for the foundation tests. They
// hand out memory from the ordinary forms, so the usual operator delete frees it.

#include "tests/foundation/allocation_failure.h"

#include <cstddef>
#include <new>

namespace {

bool failing = false;

}  // namespace

namespace testing_alloc {

NoMemory::NoMemory() { failing = true; }
NoMemory::~NoMemory() { failing = false; }

}  // namespace testing_alloc

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failing) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (failing) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
