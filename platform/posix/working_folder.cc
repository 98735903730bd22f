// POSIX side of the working folder. A drive path such as "C:\x" counts as absolute:
// the file layer maps it through the Wine prefix.

#include "platform/working_folder.h"

#include <errno.h>
#include <unistd.h>

#include <cctype>
#include <vector>

namespace teskar {

namespace platform {

bool CurrentFolder(std::string* path) {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
  *path = buffer.data();
  return true;
}

std::string AbsolutePath(const std::string& path) {
  bool drive = path.size() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0]));
  if (drive || (!path.empty() && (path[0] == '/' || path[0] == '\\'))) return path;
  std::string folder;
  if (!CurrentFolder(&folder)) return "";
  if (path.empty() || path == ".") return folder;
  return folder + (folder.back() == '/' ? "" : "/") + path;
}

}  // namespace platform

}  // namespace teskar
