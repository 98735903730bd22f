// Reading a table's records in pieces and handing each piece to a function that
// forms what a build takes from it (keys, positions). Large tables are read and
// formed by several threads at once, each reading its own pieces at their places
// in the file. Copying the records out of the system's cache is then done in
// parallel too, instead of one thread reading for the others.

#ifndef NAVDB_RECORD_PIECES_H_
#define NAVDB_RECORD_PIECES_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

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
// The pieces are read on the thread budget's count of threads, or on `atLeast`
// where that is more and there are two pieces for each.
// REQUIRES: recordSize > 0, perPiece > 0.
int64_t ReadRecordPieces(const TableBytes& bytes, int64_t offset, int64_t records,
                         size_t recordSize, size_t perPiece, const RecordPieceFunction& form,
                         unsigned atLeast = 1);

// One read of a table's records for several builds at once: builds on different
// threads call Read() with their own `form`, and each piece read after a build came
// is handed to every build there, so that builds in hand together copy the records
// out of the system's cache once. A build that comes late reads the pieces taken
// before it came on its own, as ReadRecordPieces would. No caller ever waits for
// one that has not come: a build that never calls Read() holds nobody up.
class SharedRecordReading {
 public:
  SharedRecordReading() = default;
  SharedRecordReading(const SharedRecordReading&) = delete;
  SharedRecordReading& operator=(const SharedRecordReading&) = delete;

  // ReadRecordPieces(bytes, offset, records, recordSize, perPiece, form), on the
  // calling thread, the pieces shared with the other callers. The first caller's
  // table is the one read: a caller whose arguments differ reads on its own. When a
  // piece cannot be formed (out of memory), every caller throws once the pieces
  // under way are done.
  // REQUIRES: recordSize > 0, perPiece > 0; `bytes` outlives every call.
  int64_t Read(const TableBytes& bytes, int64_t offset, int64_t records, size_t recordSize,
               size_t perPiece, const RecordPieceFunction& form);

 private:
  // Reads piece `b` and hands it to `forms`; a piece read short lowers end_.
  void ReadPiece(int64_t b, const std::vector<const RecordPieceFunction*>& forms);

  std::mutex mutex_;
  std::condition_variable formed_;
  bool started_ = false;
  bool failed_ = false;  // a piece could not be formed
  const TableBytes* bytes_ = nullptr;
  int64_t offset_ = 0;
  int64_t records_ = 0;
  size_t recordSize_ = 0;
  int64_t perPiece_ = 0;
  int64_t pieces_ = 0;
  int64_t next_ = 0;     // the next piece to take
  int64_t reading_ = 0;  // pieces taken and not yet formed
  int64_t end_ = 0;      // the first record found missing
  std::vector<const RecordPieceFunction*> forms_;
};

}  // namespace teskar

#endif  // NAVDB_RECORD_PIECES_H_
