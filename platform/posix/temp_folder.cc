// POSIX side of the scratch folders: mkdtemp makes the folder with mode 0700 and a
// name nobody else can have taken; the removal walks the tree through folder
// descriptors without following links, deepest entries first.

#include "platform/temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace teskar {

namespace platform {
namespace {

// Removes everything inside the open folder `dir`, then closes it. Each entry is
// looked at through the folder's descriptor and never followed: a link is removed
// as a link, and a folder is entered only when it opens as a folder without a link
// at its name, so an entry swapped for a link meanwhile leads nowhere outside.
void RemoveInside(int dir) {
  DIR* listing = fdopendir(dir);
  if (listing == nullptr) {
    close(dir);
    return;
  }
  std::vector<std::string> names;
  while (struct dirent* e = readdir(listing)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const std::string& name : names) {
    if (unlinkat(dir, name.c_str(), 0) == 0) continue;
    int inner = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    RemoveInside(inner);
    unlinkat(dir, name.c_str(), AT_REMOVEDIR);
  }
  closedir(listing);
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
  struct stat st;
  if (lstat(path, &st) != 0) return true;
  // A link in the folder's place is removed as a link.
  if (!S_ISDIR(st.st_mode)) return unlink(path) == 0;
  int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) RemoveInside(dir);
  rmdir(path);
  return lstat(path, &st) != 0;
}

}  // namespace platform

}  // namespace teskar
