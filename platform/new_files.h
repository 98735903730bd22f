// Files and folders made new, under names nobody else can have taken, for the files
// a program writes beside what other users may also write: the run folder of an
// import and the temporary file of an archive or output under construction. Each is
// created in one step that fails when anything at all (a file, a folder, a link,
// even a dangling one) holds the name, so nothing can be planted there in advance,
// and nothing it writes can reach another file through a link.

#ifndef PLATFORM_NEW_FILES_H_
#define PLATFORM_NEW_FILES_H_

#include <cstdio>
#include <string>

namespace teskar {

namespace platform {

// The length of the unpredictable part of each new name: letters and digits.
constexpr size_t kNewNameLength = 6;

// Creates a new, empty folder named `prefix` and kNewNameLength letters and digits
// (a library path, such as "TESKAR-RUN-"), open to its owner only, and stores the
// path as made (the prefix's form plus the suffix) in `path`. False when none can
// be made; `path` is then empty.
bool MakeNewFolder(const std::string& prefix, std::string* path);

// Creates and opens ("wb+") a new file named `prefix`, kNewNameLength letters and
// digits, then `suffix`; its library path goes to `path`. Only its owner may read or
// write it until GivePermissionsOf says otherwise. Null when none can be made.
FILE* CreateNewFile(const std::string& prefix, const char* suffix, std::string* path);

// Gives the open `file` the permission bits of the file `from` and, where the
// process may set them, its owner and group, through the open file itself: nothing
// is resolved by name but `from`. False when `from` has no status or the bits could
// not be set. Windows files carry no such bits: true there.
bool GivePermissionsOf(FILE* file, const char* from);

// Gives the open `file` the permission bits a file made by fopen would have had
// (0666 less the process's umask), for a new file that replaces none. True on Windows.
bool GiveDefaultPermissions(FILE* file);

// What `path` itself is, a link at it not followed.
enum class NameKind {
  kNothing,      // nothing of that name
  kRegularFile,  // a regular file
  kOther,        // a folder, a link, a device, a FIFO or the like
};
NameKind WhatIsNamed(const char* path);

// True when `path` still names the open `file` itself, as a regular file and not
// through a link: checked before a file is put in place by its name.
bool StillNamed(FILE* file, const char* path);

// Removes `path` when it is a regular file itself, never a link, folder or device;
// false when it is something else or cannot be removed.
bool RemoveRegularFile(const char* path);

// True when `path` is a folder itself, not a link to one. False wherever the two
// cannot be told apart (Windows programs under Wine, which sees no host link).
bool IsFolderItself(const char* path);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_NEW_FILES_H_
