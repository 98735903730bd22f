// POSIX side of the scratch folders: mkdtemp makes the folder with mode 0700 and a
// name nobody else can have taken; the removal walks the tree without following
// links, deepest entries first.

#include "platform/temp_folder.h"

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace platform {
namespace {

int RemoveOne(const char* path, const struct stat*, int kind, struct FTW*) {
  // A failure is noticed by the final test; the walk goes on with what it can remove.
  if (kind == FTW_DP) {
    rmdir(path);
  } else {
    unlink(path);
  }
  return 0;
}

}  // namespace

bool MakeTempFolder(const char* prefix, std::string* path) {
  path->clear();
  const char* base = getenv("TMPDIR");
  std::string folder = base != nullptr && base[0] != '\0' ? base : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder[0] != '/') {
    // A relative TMPDIR would move with the working folder; anchor it now.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    folder = std::string(cwd) + "/" + folder;
  }
  std::string pattern = folder + "/" + (prefix != nullptr ? prefix : "") + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return false;
  *path = name.data();
  return true;
}

bool RemoveFolderTree(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  nftw(path, RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  return access(path, F_OK) != 0;
}

}  // namespace platform
