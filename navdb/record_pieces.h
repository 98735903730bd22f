// Reading a table's records in pieces and handing each piece to a function that
// forms what a build takes from it (keys, positions). Large tables are read and
// formed by several threads at once, each reading its own pieces at their places
// in the file. Copying the records out of the system's cache is then done in
// parallel too, instead of one thread reading for the others.

#ifndef NAVDB_RECORD_PIECES_H_
#define NAVDB_RECORD_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "navdb/table_bytes.h"

namespace teskar {

// Called once per piece with its records (`count` whole records back to back), the
// piece's number and the number of its first record; pieces may be handed to
// different threads and in any order, never one piece twice.
using RecordPieceFunction =
    std::function<void(const uint8_t* records, size_t count, int64_t piece, int64_t first)>;

// Reads up to `records` records of `recordSize` bytes from byte `offset` of
// `bytes` on, in pieces of `perPiece` records, and calls `form` for each piece read.
// Returns the number of whole records read: fewer than `records` when the file ends
// early; pieces after the one that found the end may still have been formed, and
// the caller disregards them. Every call to `form` has returned when it returns.
// REQUIRES: recordSize > 0, perPiece > 0.
int64_t ReadRecordPieces(const TableBytes& bytes, int64_t offset, int64_t records,
                         size_t recordSize, size_t perPiece, const RecordPieceFunction& form);

}  // namespace teskar

#endif  // NAVDB_RECORD_PIECES_H_
