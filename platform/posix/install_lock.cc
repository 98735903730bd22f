// POSIX side of the installation lock: an open-file-description lock, which belongs
// to this open file (not to the process, as classic record locks do), so closing any
// other descriptor of the same file never drops it by accident. It still conflicts
// with the classic record locks through which Wine carries out LockFileEx.

#include "platform/install_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "foundation/safe_point.h"
#include "platform/files.h"

namespace platform {
namespace {

// How long a waiting run sleeps between its tries; also how soon an interrupt ends
// the wait. A blocking F_OFD_SETLKW could miss an interrupt that arrives just before
// the call, and would then wait for the other run's end.
constexpr long kRetryNanoseconds = 20 * 1000 * 1000;

// One byte at the start of the file; the file itself stays empty.
LockState LockFirstByte(int fd) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  lock.l_pid = 0;  // required of open-file-description locks
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockState::kHeld;
  return errno == EAGAIN || errno == EACCES ? LockState::kBusy : LockState::kUnavailable;
}

}  // namespace

InstallLock::~InstallLock() { Release(); }

LockState InstallLock::TryTake(const char* folder) {
  std::string name = folder != nullptr && folder[0] != '\0' ? folder : ".";
  if (name.back() != '\\' && name.back() != '/') name += '\\';
  name += kInstallLockName;
  path_ = NativePath(name.c_str());
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return LockState::kUnavailable;
  LockState state = LockFirstByte(fd);
  if (state == LockState::kUnavailable) {
    close(fd);
    return state;
  }
  handle_ = fd;
  held_ = state == LockState::kHeld;
  return state;
}

LockState InstallLock::Wait() {
  if (handle_ < 0) return LockState::kUnavailable;
  while (!held_) {
    if (InterruptRequested()) return LockState::kInterrupted;
    LockState state = LockFirstByte(static_cast<int>(handle_));
    if (state == LockState::kHeld) {
      held_ = true;
      break;
    }
    if (state == LockState::kUnavailable) return state;
    struct timespec pause = {0, kRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
  return LockState::kHeld;
}

void InstallLock::Release() {
  // Closing the last descriptor of the open file drops its lock.
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
  held_ = false;
}

}  // namespace platform
