// Reading a table's records in blocks and handing each block to a function that
// forms what a build takes from it (keys, positions). Large tables are read and
// formed by several threads at once, each reading its own blocks at their places
// in the file: copying the records out of the system's cache is then shared out
// too, instead of one thread reading for the others.

#ifndef NAVDB_RECORD_BLOCKS_H_
#define NAVDB_RECORD_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

// Called once per block with its records (`count` whole records back to back), the
// block's number and the number of its first record; blocks may be handed to
// different threads and in any order, never one block twice.
using RecordBlockFunction =
    std::function<void(const uint8_t* records, size_t count, int64_t block, int64_t first)>;

// Reads up to `records` records of `recordSize` bytes from byte `offset` of
// `stream` on, in blocks of `perBlock` records, and calls `form` for each block read.
// Returns the number of whole records read: fewer than `records` when the file ends
// early; blocks after the one that found the end may still have been formed, and
// the caller disregards them. Every call to `form` has returned when it returns.
// The stream's position is left undefined. REQUIRES: recordSize > 0, perBlock > 0.
int64_t ReadRecordBlocks(FILE* stream, int64_t offset, int64_t records, size_t recordSize,
                         size_t perBlock, const RecordBlockFunction& form);

#endif  // NAVDB_RECORD_BLOCKS_H_
