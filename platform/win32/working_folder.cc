// Win32 side of the working folder: GetFullPathNameA resolves every form Windows
// knows (relative, drive-relative, rooted) against the working folder.

#include "platform/working_folder.h"

#include <windows.h>

#include <vector>

namespace teskar {

namespace platform {

bool CurrentFolder(std::string* path) {
  DWORD n = GetCurrentDirectoryA(0, nullptr);
  if (n == 0) return false;
  std::vector<char> buffer(n + 1);
  DWORD got = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (got == 0 || got >= buffer.size()) return false;
  *path = buffer.data();
  return true;
}

std::string AbsolutePath(const std::string& path) {
  const char* given = path.empty() ? "." : path.c_str();
  DWORD n = GetFullPathNameA(given, 0, nullptr, nullptr);
  if (n == 0) return "";
  std::vector<char> buffer(n + 1);
  DWORD got = GetFullPathNameA(given, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (got == 0 || got >= buffer.size()) return "";
  return buffer.data();
}

}  // namespace platform

}  // namespace teskar
