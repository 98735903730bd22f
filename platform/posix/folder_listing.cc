// POSIX side of the folder listing. An entry's kind is taken from lstat when the
// directory entry does not tell it, so a link to a folder counts as a file.

#include "platform/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/files.h"

namespace teskar {

namespace platform {

bool ListFolder(const char* path, std::vector<FolderEntry>* entries) {
  entries->clear();
  const std::string folder = NativePath(path);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      entry.folder = lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } else {
      entry.folder = e->d_type == DT_DIR;
    }
    entries->push_back(entry);
  }
  closedir(dir);
  return true;
}

}  // namespace platform

}  // namespace teskar
