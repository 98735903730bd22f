// The entries of one folder, for checks that look for files nobody named: the loose
// files an interrupted import leaves beside the archives.

#ifndef PLATFORM_FOLDER_LISTING_H_
#define PLATFORM_FOLDER_LISTING_H_

#include <string>
#include <vector>

namespace teskar {

namespace platform {

struct FolderEntry {
  std::string name;  // as stored on disk
  bool folder = false;
};

// The entries of the folder `path` (a library path, matched as files.h matches
// paths), without "." and "..", in no particular order. False when the folder cannot
// be read; `entries` is then empty.
bool ListFolder(const char* path, std::vector<FolderEntry>* entries);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_FOLDER_LISTING_H_
