// How the process's heap treats memory it is given back. An import allocates and
// frees arrays the size of the table, one step after the other. Each fresh page the
// system hands out must be mapped and cleared first, which on some machines (virtual
// ones above all) costs more than the work done in the page.

#ifndef PLATFORM_MEMORY_H_
#define PLATFORM_MEMORY_H_

namespace teskar {

namespace platform {

// Asks the heap to keep the memory freed by one step for the next instead of
// handing it back to the system. A run then pays for its largest working set once,
// rather than for every array it ever allocates. Affects speed only: the
// process holds about its peak, as it would at that moment anyway. Does nothing
// where the heap offers no such setting. Call it before the large allocations start.
void RetainFreedMemory();

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_MEMORY_H_
