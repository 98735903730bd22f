#include "archive/pod_open.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/files.h"

FILE* PodOpen(const char* folder, const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  std::string path;
  if (strchr(name, '\\') == nullptr && folder != nullptr && folder[0] != '\0') {
    path = std::string(folder) + "\\" + name;
  } else {
    path = name;
  }
  if (path.size() > static_cast<size_t>(kPodPathLimit)) return nullptr;
  for (char& c : path) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return platform::OpenFile(path.c_str(), mode);
}

void PodClose(FILE* stream) {
  if (stream != nullptr) platform::CloseFile(stream);
}
