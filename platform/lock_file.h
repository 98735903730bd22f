// The system calls behind InstallLock (install_lock.h), one set per platform. The lock
// itself (its path, its waiting) is written once on top of them.

#ifndef PLATFORM_LOCK_FILE_H_
#define PLATFORM_LOCK_FILE_H_

#include <string>

#include "platform/install_lock.h"

namespace platform {
namespace lock_file {

// Opens the file at the native `path` for reading and writing, creating it empty when
// it is missing; -1 when it cannot.
long long Open(const std::string& path);

// Locks the first byte of the open file exclusively, without waiting: kHeld, kBusy
// when another process holds it, kUnavailable when the file system has no locks.
LockState LockFirstByte(long long handle);

// Closes the file, which drops any lock held through it.
void Close(long long handle);

// Sleeps between two tries of a waiting run: about 20 ms, which is also how soon an
// interrupt ends the wait. A blocking lock call could miss an interrupt that arrives
// just before it, and would then wait for the other run's end.
void PauseBetweenTries();

}  // namespace lock_file
}  // namespace platform

#endif  // PLATFORM_LOCK_FILE_H_
