// Win32 side of the standard streams, through the C runtime's own calls.

#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace platform {

void MakeStandardStreamsBinary() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void CloseFileStreams() { _fcloseall(); }

}  // namespace platform
