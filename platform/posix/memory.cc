// POSIX side of the heap setting: with the GNU C library, large blocks are otherwise
// mapped one by one and unmapped when freed, and the top of the heap is trimmed, so
// every array of a later step is fresh memory again.

#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ where the GNU C library is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void RetainFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);  // every block from the heap, where a freed one is reused
  mallopt(M_TRIM_THRESHOLD, 0x7FFFFFFF);
#endif
}

}  // namespace platform
