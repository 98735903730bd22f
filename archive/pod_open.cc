// The file open layer of the table engine.

#include "archive/pod_open.h"

#include <cctype>
#include <cstring>

#include "platform/files.h"

namespace teskar {

FILE* PodOpen(const char* folder, const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  char path[kPodPathLimit + 1];
  size_t nameLength = strlen(name);
  size_t length;
  if (strchr(name, '\\') == nullptr && folder != nullptr && folder[0] != '\0') {
    size_t folderLength = strlen(folder);
    // The 1 is the joining backslash: DATABASE and AIRPORT.DBD give 8 + 1 + 11 = 20.
    length = folderLength + 1 + nameLength;
    // A longer path is refused rather than cut, which could name another file.
    if (length > static_cast<size_t>(kPodPathLimit)) return nullptr;
    memcpy(path, folder, folderLength);
    path[folderLength] = '\\';
    memcpy(path + folderLength + 1, name, nameLength);
  } else {
    length = nameLength;
    if (length > static_cast<size_t>(kPodPathLimit)) return nullptr;
    memcpy(path, name, nameLength);
  }
  // Neither branch copies a terminator. The longest accepted length, 255, is the last index of
  // path.
  path[length] = '\0';
  for (size_t i = 0; i < length; ++i) {
    // The folder part is folded as well. The cast to unsigned char matters because toupper is
    // undefined for negative values other than EOF, which characters above 127 become where char
    // is signed.
    path[i] = static_cast<char>(toupper(static_cast<unsigned char>(path[i])));
  }
  return platform::OpenFile(path, mode);
}

void PodClose(FILE* stream) {
  if (stream != nullptr) platform::CloseFile(stream);
}

}  // namespace teskar
