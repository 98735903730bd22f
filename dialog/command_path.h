// The export path that teskwin's command tail names: the tail is one path, never split
// into arguments, with quotes kept as part of it.

#ifndef DIALOG_COMMAND_PATH_H_
#define DIALOG_COMMAND_PATH_H_

#include <cstddef>

constexpr size_t kCommandPathSize = 512;

// Copies at most kCommandPathSize - 1 characters of `tail` into `buffer` (cleared
// first) and trims spaces (code 32 only) from both ends. Returns the path inside
// `buffer`, or nullptr when nothing but spaces is left.
const char* TrimCommandPath(const char* tail, char (&buffer)[kCommandPathSize]);

#endif  // DIALOG_COMMAND_PATH_H_
