// How the table engine opens its files: by folder and name, the joined path folded to
// upper case. Archives store names in upper case, and on POSIX the platform layer
// matches each component without regard to case, so the folded path still finds the
// files that the import run extracted.

#ifndef ARCHIVE_POD_OPEN_H_
#define ARCHIVE_POD_OPEN_H_

#include <cstdio>

// Longest path PodOpen will open, in characters.
constexpr int kPodPathLimit = 255;

// Opens folder '\' name (or the name alone when it holds a '\' or the folder is null
// or empty), upper-cased, with `mode` as for fopen. Returns nullptr, without a message,
// when the file cannot be opened or the joined path is longer than kPodPathLimit (it
// is refused rather than cut into another file's name).
FILE* PodOpen(const char* folder, const char* name, const char* mode);

// Closes a stream that PodOpen returned. A null stream is ignored.
void PodClose(FILE* stream);

#endif  // ARCHIVE_POD_OPEN_H_
