// The probe opens the file before it asks for its size, so that a file the process
// may not read counts as missing, as it does for the programs that read it next.

#include "platform/file_probe.h"

#include <cstdio>
#include <cstring>

#include "platform/file_handle.h"
#include "platform/files.h"

namespace teskar {

int32_t ProbeFileSize(const char* folder, const char* name) {
  if (name == nullptr) return -1;
  char path[1024];
  if (strchr(name, '\\') == nullptr && folder != nullptr && folder[0] != '\0') {
    int n = snprintf(path, sizeof path, "%s\\%s", folder, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return -1;  // no such path fits
  } else {
    if (strlen(name) >= sizeof path) return -1;
    strcpy(path, name);
  }
  if (!platform::FileHandle(path, "rb")) return -1;
  int64_t size = platform::FileSize(path);
  if (size < 0) return -1;
  // Larger files than a signed 32-bit size can tell stay large rather than wrapping
  // to a negative size that would read as absent.
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

}  // namespace teskar
