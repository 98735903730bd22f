// Built on the standard streams alone, so one file serves both platforms.

#include "platform/stream_io.h"

#include <climits>

#include "platform/files.h"

namespace teskar {

namespace platform {

// Positioned transfers are a seek followed by a read or write on the same stream, so they share
// and move its one position.
bool SeekTo(FILE* stream, int64_t offset) {
  // The range test must precede the cast: with a 32-bit long, offset 2147483648 would not fit.
  if (stream == nullptr || offset < 0 || offset > LONG_MAX) return false;
  return fseek(stream, static_cast<long>(offset), SEEK_SET) == 0;
}

bool WriteAt(FILE* stream, int64_t offset, const void* data, size_t size) {
  if (!SeekTo(stream, offset)) return false;
  return WriteFile(stream, data, size);
}

void MakeUnbuffered(FILE* stream) {
  if (stream != nullptr) setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace platform

}  // namespace teskar
