// Reading a table's records in blocks and handing each block to a function that
// forms what a build takes from it (keys, positions). The reading is a copy out of
// the system's cache and costs less than forming the keys, so large tables have
// their blocks formed on helper threads, a few blocks ahead of one another, while
// the calling thread reads the next ones in order: the file sees the same reads in
// the same order either way.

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

// Reads up to `records` records of `recordSize` bytes from the stream's position, in
// blocks of `perBlock` records, and calls `form` for each block read. Returns the
// number of whole records read: fewer than `records` when the file ends early (the
// last block then holds what was there). Every call to `form` has returned when it
// returns. REQUIRES: recordSize > 0, perBlock > 0.
int64_t ReadRecordBlocks(FILE* stream, int64_t records, size_t recordSize, size_t perBlock,
                         const RecordBlockFunction& form);

// Helper threads one read may use (-1: as the machine's processors allow); tests set
// it to reach either road on any machine.
void SetRecordBlockHelpers(int helpers);

#endif  // NAVDB_RECORD_BLOCKS_H_
