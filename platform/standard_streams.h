// The standard streams as plain byte streams, so that a program's output is the same
// bytes on every system: "\n" stays one byte on Windows, whose runtime would write
// "\r\n" for it in its default text mode.

#ifndef PLATFORM_STANDARD_STREAMS_H_
#define PLATFORM_STANDARD_STREAMS_H_

#include <cstdio>

namespace platform {

// Puts standard output and standard error in binary mode. Call before anything is
// written to them.
void MakeStandardStreamsBinary();

// Puts standard input in binary mode too, for a program that reads files from it:
// Windows would otherwise end the input at a byte 0x1A and drop carriage returns.
void MakeStandardInputBinary();

// True when a write to `stream` failed with the C runtime's `error` (errno, read at
// once) because its reader has gone: a pipe closed early. POSIX gives EPIPE (with
// SIGPIPE ignored); Windows' runtime reports a closed pipe as EINVAL, which on a
// pipe means just that.
bool ReaderHasGone(FILE* stream, int error);

// Closes every open stream but the three standard ones where the system will not
// remove a file that is open (Windows), so that a program ending on a fatal path can
// still remove its scratch files; does nothing elsewhere. No stream of the program
// may be used afterwards.
void CloseFileStreams();

}  // namespace platform

#endif  // PLATFORM_STANDARD_STREAMS_H_
