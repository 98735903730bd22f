// POSIX side of the standard streams: they are byte streams already, and a file that
// is open can be removed.

#include "platform/standard_streams.h"

#include <cerrno>

namespace platform {

void MakeStandardStreamsBinary() {}

void MakeStandardInputBinary() {}

bool ReaderHasGone(FILE*, int error) { return error == EPIPE; }

void CloseFileStreams() {}

}  // namespace platform
