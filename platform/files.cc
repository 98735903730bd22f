// The file operations both platforms make alike, through the C library alone.

#include "platform/files.h"

#include "platform/fault_injection.h"

namespace teskar {

namespace platform {

bool CloseFile(FILE* file) {
  if (file == nullptr) return false;
  bool injected = InjectFault();
  bool ok = fclose(file) == 0;
  return ok && !injected;
}

bool WriteFile(FILE* file, const void* data, size_t size) {
  if (InjectFault()) return false;
  return size == 0 || fwrite(data, 1, size, file) == size;
}

}  // namespace platform

}  // namespace teskar
