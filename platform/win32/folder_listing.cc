// Win32 side of the folder listing.

#include "platform/folder_listing.h"

#include <windows.h>

#include "platform/files.h"

namespace teskar {

namespace platform {

// Fills `entries` with the direct children of a folder through a Win32 wildcard search; a null or
// empty path means the working folder.
bool ListFolder(const char* path, std::vector<FolderEntry>* entries) {
  entries->clear();
  std::string pattern = NativePath(path != nullptr && path[0] != '\0' ? path : ".");
  // Without the separator, "data" would become "data*" and match its siblings, not its contents.
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    std::string name = found.cFileName;
    // `continue` still evaluates the loop condition, so the search moves on.
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries->push_back(entry);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

}  // namespace platform

}  // namespace teskar
