// POSIX side of the lock calls: an open-file-description lock, which belongs to this
// open file (not to the process, as classic record locks do), so closing any other
// descriptor of the same file never drops it by accident. It still conflicts with the
// classic record locks through which Wine carries out LockFileEx.

#include "platform/lock_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace teskar {

namespace platform {
namespace lock_file {

long long Open(const std::string& path, LockMode mode, bool create) {
  // O_NONBLOCK: a FIFO at the name must not keep the open waiting for a writer.
  const int flags = (mode == LockMode::kExclusive ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC |
                    O_NOCTTY | O_NONBLOCK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT && create) {
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      // Another process made it in between: open that one.
      if (fd < 0 && errno == EEXIST) continue;
      // The process's umask must not narrow the mode other users need.
      if (fd >= 0) fchmod(fd, 0666);
    }
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

LockState LockFirstByte(long long handle, LockMode mode) {
  struct flock lock = {};
  lock.l_type = mode == LockMode::kExclusive ? F_WRLCK : F_RDLCK;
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

bool OpenFilesCanBeReplaced() { return true; }

}  // namespace platform

}  // namespace teskar
