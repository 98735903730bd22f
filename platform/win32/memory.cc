// Win32 side of the heap setting: the process heap offers no switch that keeps its
// large blocks once freed, so the call changes nothing there.

#include "platform/memory.h"

namespace teskar {

namespace platform {

void RetainFreedMemory() {}

}  // namespace platform

}  // namespace teskar
