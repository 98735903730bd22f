// Positioned whole reads on the table engine's streams. Offsets are 64-bit in the
// engine's arithmetic; a position the platform's stream offset cannot reach is
// refused rather than wrapped.

#ifndef NAVDB_STREAM_IO_H_
#define NAVDB_STREAM_IO_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace navdb_io {

// Positions `stream` at byte `offset` from its start; false when it cannot.
bool SeekTo(FILE* stream, int64_t offset);

// Reads exactly `size` bytes at `offset`; false on a seek failure or a short read.
bool ReadAt(FILE* stream, int64_t offset, void* into, size_t size);

// Writes exactly `size` bytes at `offset` through the platform layer.
bool WriteAt(FILE* stream, int64_t offset, const void* data, size_t size);

// The size of the pieces in which the engine streams tables and indexes: large
// enough that the system calls cost nothing beside the copying, small beside the
// smallest tables worth measuring.
constexpr size_t kStreamPiece = 256 << 10;

// Turns off the stream's own buffer, so that each piece the engine moves is one
// read or write of the system instead of being split around a small buffer.
// REQUIRES: nothing has been read from or written to `stream` yet.
void MoveWholePieces(FILE* stream);

// The stream's length in bytes (it is left positioned at its end), or -1.
int64_t StreamLength(FILE* stream);

}  // namespace navdb_io

#endif  // NAVDB_STREAM_IO_H_
