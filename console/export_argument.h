// The console program's one argument as the import run receives it: at most 511
// characters of it, without the blanks around it.

#ifndef CONSOLE_EXPORT_ARGUMENT_H_
#define CONSOLE_EXPORT_ARGUMENT_H_

// The size of the buffer the argument is copied into, terminator included.
constexpr unsigned kExportArgumentSize = 512;

// Clears `buffer`, copies at most 511 characters of `argument` into it and trims
// space characters (code 32 only; tabs stay) from both ends. Returns the trimmed text,
// which lies inside `buffer`, or nullptr when nothing but blanks was given.
const char* TrimExportArgument(const char* argument, char (&buffer)[kExportArgumentSize]);

#endif  // CONSOLE_EXPORT_ARGUMENT_H_
