// Win32 side of the standard streams, through the C runtime's own calls.

#include "platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

namespace teskar {

namespace platform {

unsigned OpenClosedStandardStreams() {
  unsigned closed = 0;
  FILE* streams[] = {stdin, stdout, stderr};
  for (int fd = 0; fd <= 2; ++fd) {
    // No handle behind the stream: the runtime marks it with -1 or -2.
    const intptr_t handle = _get_osfhandle(fd);
    if (handle != -1 && handle != -2) continue;
    closed |= 1u << fd;
    freopen("NUL", fd == 0 ? "rb" : "wb", streams[fd]);
  }
  return closed;
}

void MakeStandardStreamsBinary() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// The runtime leaves output to a character device (a console, or the null device a
// run's output is sent to) unbuffered, and the printing calls hand it over a byte at
// a time: under Wine every byte was a request to its server to ask whether the
// handle is a console, then a write of its own, some 370 round trips for the lines
// of one import.
void BufferStandardOutput() { setvbuf(stdout, nullptr, _IOFBF, 4096); }

void MakeStandardInputBinary() { _setmode(_fileno(stdin), _O_BINARY); }

bool ReaderHasGone(FILE* stream, int error) {
  if (error == EPIPE) return true;
  // The runtime has mapped the system's "the pipe is being closed" to EINVAL by
  // now, and the system's own error is gone: a write that fails so on a pipe is a
  // reader that has gone.
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return error == EINVAL && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE;
}

}  // namespace platform

}  // namespace teskar
