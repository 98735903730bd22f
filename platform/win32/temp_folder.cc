// Win32 side of the scratch folders: the folder goes under GetTempPathA (TMP, TEMP or
// the user's profile), named after the process and a counter; CreateDirectoryA fails
// when the name is taken, and the next number is tried. The removal walks the tree
// itself, clearing the read-only mark a file may carry, and removes a junction or
// other reparse point as itself instead of entering it.

#include "platform/temp_folder.h"

#include <windows.h>

#include <cstdio>

namespace teskar {

namespace platform {
namespace {

void RemoveBelow(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = folder + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      SetFileAttributesA(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveBelow(path);
      RemoveDirectoryA(path.c_str());
    } else {
      DeleteFileA(path.c_str());
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace

bool MakeTempFolder(const char* prefix, std::string* path) {
  path->clear();
  char base[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n >= sizeof base) return false;
  std::string folder = base;
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  const DWORD process = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char name[64];
    snprintf(name, sizeof name, "%s%lu-%u", prefix != nullptr ? prefix : "",
             static_cast<unsigned long>(process), attempt);
    std::string candidate = folder + name;
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      *path = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool RemoveFolderTree(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  RemoveBelow(path);
  RemoveDirectoryA(path);
  return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform

}  // namespace teskar
