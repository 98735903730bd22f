// How the table engine opens its files: by folder and name, the joined path folded to
// upper case. The archives name their files in upper case, and the import run has
// extracted them below its run folder, the path base of relative paths, so the
// upper-cased path finds them. On a
// file system that tells case apart, the platform layer matches each component
// without regard to case.

#ifndef ARCHIVE_POD_OPEN_H_
#define ARCHIVE_POD_OPEN_H_

#include <cstdio>

namespace teskar {

// Longest path PodOpen will open, in characters.
constexpr int kPodPathLimit = 255;

// Opens folder\name (or the name alone when it holds a '\' or the folder is null or
// empty), upper-cased, with a standard `mode` such as "rb", "r+b" or "wb". Returns
// null, without a message, when it cannot be opened or the joined path is longer
// than kPodPathLimit characters.
FILE* PodOpen(const char* folder, const char* name, const char* mode);

// Closes a stream PodOpen returned; null is ignored.
void PodClose(FILE* stream);

}  // namespace teskar

#endif  // ARCHIVE_POD_OPEN_H_
