// The working folder as a path, for a program that changes its working folder but
// must still find the files its user named relative to the folder it was started in.

#ifndef PLATFORM_WORKING_FOLDER_H_
#define PLATFORM_WORKING_FOLDER_H_

#include <string>

namespace teskar {

namespace platform {

// The absolute native path of the working folder; false when it cannot be told.
bool CurrentFolder(std::string* path);

// `path` (a library path: '\' separators are accepted on POSIX too) made absolute
// against the working folder as it is now; an absolute path, a drive path among
// them, is returned as it stands. Empty when the working folder cannot be told.
std::string AbsolutePath(const std::string& path);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_WORKING_FOLDER_H_
