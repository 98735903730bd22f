// Built on the standard streams alone, so one file serves both platforms.

#include "platform/stream_io.h"

#include <climits>

#include "platform/files.h"

namespace teskar {

namespace platform {

bool SeekTo(FILE* stream, int64_t offset) {
  if (stream == nullptr || offset < 0 || offset > LONG_MAX) return false;
  return fseek(stream, static_cast<long>(offset), SEEK_SET) == 0;
}

bool ReadAt(FILE* stream, int64_t offset, void* into, size_t size) {
  if (!SeekTo(stream, offset)) return false;
  return size == 0 || fread(into, 1, size, stream) == size;
}

bool WriteAt(FILE* stream, int64_t offset, const void* data, size_t size) {
  if (!SeekTo(stream, offset)) return false;
  return WriteFile(stream, data, size);
}

void MakeUnbuffered(FILE* stream) {
  if (stream != nullptr) setvbuf(stream, nullptr, _IONBF, 0);
}

int64_t StreamLength(FILE* stream) {
  if (stream == nullptr || fseek(stream, 0, SEEK_END) != 0) return -1;
  long length = ftell(stream);
  return length < 0 ? -1 : static_cast<int64_t>(length);
}

}  // namespace platform

}  // namespace teskar
