// The system calls behind InstallLock (install_lock.h), one set per platform. The lock
// itself (its path, its waiting) is written once on top of them.

#ifndef PLATFORM_LOCK_FILE_H_
#define PLATFORM_LOCK_FILE_H_

#include <string>

#include "platform/install_lock.h"

namespace teskar {

namespace platform {
namespace lock_file {

// Opens the regular file at the native `path`, for reading and writing (kExclusive)
// or reading (kShared), without following a link at its name. With `create`, makes
// it empty, 0666, when nothing of that name exists. -1 when it cannot; a file that
// is not a regular file is closed again and counts as one that cannot be opened.
long long Open(const std::string& path, LockMode mode, bool create);

// Locks the first byte of the open file in `mode`, without waiting: kHeld, kBusy
// when another process holds a lock that conflicts, kUnavailable when the file
// system has no locks.
LockState LockFirstByte(long long handle, LockMode mode);

// Closes the file, which drops any lock held through it.
void Close(long long handle);

// Sleeps between two tries of a waiting run: about 20 ms, which is also how soon an
// interrupt ends the wait. A blocking lock call could miss an interrupt that arrives
// just before it, and would then wait for the other run's end.
void PauseBetweenTries();

}  // namespace lock_file
}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_LOCK_FILE_H_
