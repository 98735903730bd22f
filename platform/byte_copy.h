// Copying and filling bytes in memory, for the C library's memmove, memcpy and
// memset where the system's own forms are slow. The Windows build takes them from the
// system's C runtime, and Wine's runtime moves a short block through a call, a dozen
// branches and string instructions: a million waypoints spent a quarter of their
// processor time in it, much of that in copies of a key or a record. The Win32 side
// of the platform layer puts these functions in place of the runtime's
// (platform/win32/byte_calls.cc); elsewhere they are only tested.

#ifndef PLATFORM_BYTE_COPY_H_
#define PLATFORM_BYTE_COPY_H_

#include <cstddef>

namespace teskar {

namespace platform {

// Copies `size` bytes from `from` to `to`, as memmove does: the two may overlap.
// Returns `to`.
void* MoveBytes(void* to, const void* from, size_t size);

// Sets `size` bytes at `to` to `value` converted to a byte, as memset does. Returns
// `to`.
void* FillBytes(void* to, int value, size_t size);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_BYTE_COPY_H_
