// Win32 side of platform/byte_copy.h: the program's memmove, memcpy and memset are
// ours, in place of the C runtime's. A definition here is found before the runtime's
// import library is searched, so every call of the program and of the static C++
// runtime comes here. memcpy is memmove: a copy between blocks that overlap, which
// memcpy leaves undefined, then still does what it says.

#include <cstddef>

#include "platform/byte_copy.h"

extern "C" {

void* memmove(void* to, const void* from, size_t size) {
  return teskar::platform::MoveBytes(to, from, size);
}

void* memcpy(void* to, const void* from, size_t size) {
  return teskar::platform::MoveBytes(to, from, size);
}

void* memset(void* to, int value, size_t size) {
  return teskar::platform::FillBytes(to, value, size);
}

}  // extern "C"
