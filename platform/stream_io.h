// Positioning an open stream, whole writes at a position, and streams without a
// buffer of their own; reads at a position are files.h's ReadFileAt. Offsets are
// 64-bit in the library's arithmetic; a position that the standard stream offset (a
// long, 32 bits on Windows) cannot reach is refused rather than wrapped.

#ifndef PLATFORM_STREAM_IO_H_
#define PLATFORM_STREAM_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace teskar {

namespace platform {

// The size of the pieces in which tables, indexes and archives are moved: large
// enough that the system calls cost nothing beside the copying, small beside the
// smallest tables worth measuring. A file call costs more on Windows (under Wine
// above all: a million airports took 0.77 s in pieces of 256 KiB, 0.68 s in 512),
// so its pieces are twice as large.
#if defined(_WIN32)
constexpr size_t kStreamPiece = 512 << 10;
#else
constexpr size_t kStreamPiece = 256 << 10;
#endif

// Positions `stream` at byte `offset` from its start; false when it cannot.
bool SeekTo(FILE* stream, int64_t offset);

// Writes exactly `size` bytes at `offset` through WriteFile (files.h).
bool WriteAt(FILE* stream, int64_t offset, const void* data, size_t size);

// Turns off the stream's own buffer, so that each piece moved is one read or write
// of the system instead of being split around a small buffer, and copied once more.
// A null stream is ignored. REQUIRES: nothing has been read from or written to
// `stream` yet.
void MakeUnbuffered(FILE* stream);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_STREAM_IO_H_
