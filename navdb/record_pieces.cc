// Each piece is a task of its own for the calling thread and the pool's threads,
// read into a buffer of its own and formed. A piece read short marks where the file
// ended; the lowest such mark is the number of records read. Small tables are read
// and formed on the calling thread alone (platform/thread_budget.h).

#include "navdb/record_pieces.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <vector>

#include "foundation/uninitialized.h"
#include "platform/thread_budget.h"

namespace teskar {

int64_t ReadRecordPieces(const TableBytes& bytes, int64_t offset, int64_t records,
                         size_t recordSize, size_t perPiece, const RecordPieceFunction& form,
                         unsigned atLeast) {
  if (records <= 0) return 0;
  const int64_t per = static_cast<int64_t>(perPiece);
  const int64_t pieces = (records + per - 1) / per;
  unsigned threads = platform::ThreadsFor(platform::ParallelWork::kRecordReading, pieces);
  if (atLeast > threads && pieces >= 2 * int64_t{atLeast}) threads = atLeast;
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

int64_t SharedRecordReading::Read(const TableBytes& bytes, int64_t offset, int64_t records,
                                  size_t recordSize, size_t perPiece,
                                  const RecordPieceFunction& form) {
  if (records <= 0) return 0;
  const int64_t per = static_cast<int64_t>(perPiece);
  int64_t joinedAt;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      started_ = true;
      bytes_ = &bytes;
      offset_ = offset;
      records_ = records;
      recordSize_ = recordSize;
      perPiece_ = per;
      pieces_ = (records + per - 1) / per;
      end_ = records;
    } else if (bytes_ != &bytes || offset_ != offset || records_ != records ||
               recordSize_ != recordSize || perPiece_ != per) {
      return ReadRecordPieces(bytes, offset, records, recordSize, perPiece, form);
    }
    forms_.push_back(&form);
    joinedAt = next_;
  }
  // A piece that cannot be formed (out of memory) ends the reading: no piece is
  // taken after it, every caller waits for the pieces under way (which may use its
  // `form`) and then fails as well, so that no build goes on with pieces missing.
  std::exception_ptr failure;
  auto stopAndWait = [this] {
    std::unique_lock<std::mutex> lock(mutex_);
    failed_ = true;
    next_ = pieces_;
    formed_.wait(lock, [this] { return reading_ == 0; });
  };
  try {
    // The pieces taken before this caller came, for it alone.
    const std::vector<const RecordPieceFunction*> alone{&form};
    for (int64_t b = 0; b < joinedAt; ++b) ReadPiece(b, alone);
  } catch (...) {
    failure = std::current_exception();
  }
  while (failure == nullptr) {
    int64_t b;
    std::vector<const RecordPieceFunction*> forms;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= pieces_) break;
      b = next_++;
      ++reading_;
      try {
        forms = forms_;
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure == nullptr) {
      try {
        ReadPiece(b, forms);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure != nullptr) {
      failed_ = true;  // before any caller can see the pieces under way done
      next_ = pieces_;
    }
    if (--reading_ == 0) formed_.notify_all();
  }
  if (failure != nullptr) {
    stopAndWait();
    std::rethrow_exception(failure);
  }
  // Pieces other callers took for this one are formed before it returns; after it,
  // no piece is taken that would be handed to `form`.
  std::unique_lock<std::mutex> lock(mutex_);
  formed_.wait(lock, [this] { return reading_ == 0; });
  if (failed_) throw std::bad_alloc();
  return end_;
}

void SharedRecordReading::ReadPiece(int64_t b,
                                    const std::vector<const RecordPieceFunction*>& forms) {
  const int64_t first = b * perPiece_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (first >= end_) return;  // past where the file ended
  }
  const size_t want = static_cast<size_t>(std::min(perPiece_, records_ - first));
  UninitializedVector<uint8_t> piece(want * recordSize_);
  const size_t read = bytes_->ReadAt(offset_ + first * static_cast<int64_t>(recordSize_),
                                     piece.data(), piece.size());
  const size_t got = read / recordSize_;
  if (got > 0) {
    for (const RecordPieceFunction* form : forms) (*form)(piece.data(), got, b, first);
  }
  if (got < want) {
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = std::min(end_, first + static_cast<int64_t>(got));
  }
}

}  // namespace teskar
