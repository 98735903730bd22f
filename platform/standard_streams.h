// The standard streams as plain byte streams, so that a program's output is the same
// bytes on every system: "\n" stays one byte on Windows, whose runtime would write
// "\r\n" for it in its default text mode.

#ifndef PLATFORM_STANDARD_STREAMS_H_
#define PLATFORM_STANDARD_STREAMS_H_

#include <cstdio>

namespace teskar {

namespace platform {

// Bits of OpenClosedStandardStreams' result: which stream was closed at start.
constexpr unsigned kInputWasClosed = 1;
constexpr unsigned kOutputWasClosed = 2;
constexpr unsigned kErrorWasClosed = 4;

// Opens the null device on each of the standard streams (descriptors 0, 1 and 2)
// that is closed, as the standard tools do, and tells which were. Otherwise the next
// file the program opens would take the closed stream's number, and what the
// program prints would be written into that file (a lock file, an archive). Call
// first in main, before any file is opened.
unsigned OpenClosedStandardStreams();

// Puts standard output and standard error in binary mode. Call before anything is
// written to them.
void MakeStandardStreamsBinary();

// Gives standard output a buffer of its own where the system's runtime would write
// it unbuffered, so that what the program prints between two flushes leaves in one
// write. For a program that flushes after each line it prints and reads nothing
// from its input. Call before anything is written to it.
void BufferStandardOutput();

// Puts standard input in binary mode too, for a program that reads files from it:
// Windows would otherwise end the input at a byte 0x1A and drop carriage returns.
void MakeStandardInputBinary();

// True when a write to `stream` failed with the C runtime's `error` (errno, read at
// once) because its reader has gone: a pipe closed early. POSIX gives EPIPE (with
// SIGPIPE ignored); Windows' runtime reports a closed pipe as EINVAL, which on a
// pipe means just that.
bool ReaderHasGone(FILE* stream, int error);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_STANDARD_STREAMS_H_
