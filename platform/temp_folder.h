// Private scratch folders, for a program that must never write into the installation
// it reads: made under the user's temporary folder (TMPDIR on POSIX, %TEMP% on
// Windows), open to their owner only, and removed again with all they hold.

#ifndef PLATFORM_TEMP_FOLDER_H_
#define PLATFORM_TEMP_FOLDER_H_

#include <string>

namespace teskar {

namespace platform {

// Makes a new, empty folder under the temporary folder, named `prefix` and a suffix
// no other folder there has, and stores its absolute native path in `path`. False
// when none can be made (`path` is then empty).
bool MakeTempFolder(const char* prefix, std::string* path);

// Removes the folder `path` (native) and everything below it. A link inside is
// removed as a link: what it points to is never touched. True when the folder is
// gone. On Windows a file that is still open cannot be removed, so close every file
// in the folder first.
bool RemoveFolderTree(const char* path);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_TEMP_FOLDER_H_
