// A test-only switch: counts the file operations of the platform layer and makes the
// k-th one fail, so tests can show what a fault at each step leaves on disk. Off
// unless the environment variable TESKAR_FAIL_OPERATION is set to k (1-based); with
// TESKAR_COUNT_OPERATIONS set, the count is written to that file at exit.

#ifndef PLATFORM_FAULT_INJECTION_H_
#define PLATFORM_FAULT_INJECTION_H_

namespace teskar {

namespace platform {

// True when this operation is the one chosen to fail. Counts every call.
bool InjectFault();

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_FAULT_INJECTION_H_
