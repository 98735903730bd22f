// POSIX side of the heap setting. With the GNU C library, large blocks are otherwise
// mapped one by one and unmapped when freed, the top of the heap is trimmed, and
// threads get heaps of their own. So every array of a later step (or of another
// thread) would be fresh memory again.

#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ where the GNU C library is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace teskar {

namespace platform {

void RetainFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);  // every block from the heap, where a freed one is reused
  mallopt(M_TRIM_THRESHOLD, 0x7FFFFFFF);
  // One heap for every thread: the arrays a build lays out on another thread then
  // reuse what the steps before freed, instead of fresh pages of a heap of its own.
  // The threads allocate a few large blocks each, so sharing one lock costs nothing.
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace platform

}  // namespace teskar
