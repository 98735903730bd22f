// POSIX side of the lock calls: an open-file-description lock, which belongs to this
// open file (not to the process, as classic record locks do), so closing any other
// descriptor of the same file never drops it by accident. It still conflicts with the
// classic record locks through which Wine carries out LockFileEx.

#include "platform/lock_file.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace lock_file {

long long Open(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

LockState LockFirstByte(long long handle) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  lock.l_pid = 0;  // required of open-file-description locks
  if (fcntl(static_cast<int>(handle), F_OFD_SETLK, &lock) == 0) return LockState::kHeld;
  return errno == EAGAIN || errno == EACCES ? LockState::kBusy : LockState::kUnavailable;
}

void Close(long long handle) { close(static_cast<int>(handle)); }

void PauseBetweenTries() {
  struct timespec pause = {0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

}  // namespace lock_file
}  // namespace platform
