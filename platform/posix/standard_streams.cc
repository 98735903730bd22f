// POSIX side of the standard streams: they are byte streams already, and a file that
// is open can be removed.

#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace teskar {

namespace platform {

unsigned OpenClosedStandardStreams() {
  unsigned closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1u << fd;
    // The lower descriptors are open by now, so the open takes this one.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return closed;
}

void MakeStandardStreamsBinary() {}

// The C library buffers output to files and pipes already, and a terminal by line.
void BufferStandardOutput() {}

void MakeStandardInputBinary() {}

bool ReaderHasGone(FILE*, int error) { return error == EPIPE; }

}  // namespace platform

}  // namespace teskar
