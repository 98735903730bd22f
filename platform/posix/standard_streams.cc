// POSIX side of the standard streams: they are byte streams already, and a file that
// is open can be removed.

#include "platform/standard_streams.h"

namespace platform {

void MakeStandardStreamsBinary() {}

void CloseFileStreams() {}

}  // namespace platform
