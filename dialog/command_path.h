// The export path that teskwin's command tail names: the tail is one path, never split
// into arguments. The system hands over a dropped file, or a shortcut's "%1", in one
// pair of double quotes whenever its path holds a blank; that pair is not part of the
// path. Every other quote is.

#ifndef DIALOG_COMMAND_PATH_H_
#define DIALOG_COMMAND_PATH_H_

#include <cstddef>

constexpr size_t kCommandPathSize = 512;

// Copies at most kCommandPathSize - 1 characters of `tail` into `buffer` (cleared
// first) and trims spaces (code 32 only) from both ends. When what is left both
// begins and ends with a double quote, those two quotes go too; what they enclose is
// taken as it stands. Returns the path inside `buffer`, or nullptr when nothing is
// left.
const char* TrimCommandPath(const char* tail, char (&buffer)[kCommandPathSize]);

#endif  // DIALOG_COMMAND_PATH_H_
