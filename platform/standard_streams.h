// The standard streams as plain byte streams, so that a program's output is the same
// bytes on every system: "\n" stays one byte on Windows, whose runtime would write
// "\r\n" for it in its default text mode.

#ifndef PLATFORM_STANDARD_STREAMS_H_
#define PLATFORM_STANDARD_STREAMS_H_

namespace platform {

// Puts standard output and standard error in binary mode. Call before anything is
// written to them.
void MakeStandardStreamsBinary();

// Closes every open stream but the three standard ones where the system will not
// remove a file that is open (Windows), so that a program ending on a fatal path can
// still remove its scratch files; does nothing elsewhere. No stream of the program
// may be used afterwards.
void CloseFileStreams();

}  // namespace platform

#endif  // PLATFORM_STANDARD_STREAMS_H_
