// Each piece is a task of its own for the calling thread and the pool's threads,
// read into a buffer of its own and formed. A piece read short marks where the file
// ended; the lowest such mark is the number of records read. Small tables are read
// and formed on the calling thread alone (platform/thread_budget.h).

#include "navdb/record_pieces.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "foundation/uninitialized.h"
#include "platform/thread_budget.h"

namespace teskar {

int64_t ReadRecordPieces(const TableBytes& bytes, int64_t offset, int64_t records,
                         size_t recordSize, size_t perPiece, const RecordPieceFunction& form) {
  if (records <= 0) return 0;
  const int64_t per = static_cast<int64_t>(perPiece);
  const int64_t pieces = (records + per - 1) / per;
  const unsigned threads = platform::ThreadsFor(platform::ParallelWork::kRecordReading, pieces);
  std::atomic<int64_t> end{records};  // the first record found missing

  platform::TheThreadPool().Run(static_cast<unsigned>(pieces), threads, [&](unsigned task) {
    const int64_t b = task;  // one piece per task
    const int64_t first = b * per;
    if (first >= end.load()) return;  // past where the file ended
    const size_t want = static_cast<size_t>(std::min(per, records - first));
    UninitializedVector<uint8_t> piece(want * recordSize);
    const size_t read =
        bytes.ReadAt(offset + first * static_cast<int64_t>(recordSize), piece.data(), piece.size());
    const size_t got = read / recordSize;
    if (got > 0) form(piece.data(), got, b, first);
    if (got < want) {
      int64_t seen = end.load();
      const int64_t here = first + static_cast<int64_t>(got);
      while (here < seen && !end.compare_exchange_weak(seen, here)) {
      }
    }
  });
  return end.load();
}

}  // namespace teskar
