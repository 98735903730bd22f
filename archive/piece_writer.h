// Writing a stream in pieces on a thread of its own. A copy that reads a piece,
// works on it and writes it spends much of its time in the system's write; with the
// writes on another thread the next piece is read (and checksummed) meanwhile. One
// piece is in flight at a time, and the pieces are written in the order they were
// handed over.
//
// The caller must Drain() before it does anything else with the file system (open,
// close, seek or write a stream itself): then every file operation happens in the
// order it would without the thread, which is what keeps a failed operation, and
// the fault-injection switch that stands in for one, reproducible.

#ifndef ARCHIVE_PIECE_WRITER_H_
#define ARCHIVE_PIECE_WRITER_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

class PieceWriter {
 public:
  // Room for pieces of up to `pieceSize` bytes. Without a thread (or without the
  // room for a second piece) each piece is written when it is handed over.
  explicit PieceWriter(size_t pieceSize);
  // Waits for the piece in flight, then stops the thread.
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // The buffer to fill next, pieceSize bytes; another one after each Hand().
  uint8_t* Piece() { return piece_.data(); }
  size_t PieceSize() const { return piece_.size(); }

  // Has the first `size` bytes of Piece() written to `file`, through
  // platform::WriteFile. False, writing nothing more, once a write since the last
  // Drain() has failed.
  bool Hand(FILE* file, size_t size);

  // Waits until every piece handed over is written. True when all of them since the
  // last Drain() were written in full; the failure, if any, is cleared.
  bool Drain();

 private:
  void WritePieces();

  std::vector<uint8_t> piece_;     // being filled by the caller
  std::vector<uint8_t> inFlight_;  // being written; only the writer touches it while busy_
  FILE* file_ = nullptr;
  size_t size_ = 0;
  std::atomic<bool> busy_{false};  // changed under the lock; read without it to spin
  bool spin_ = false;              // wait by spinning first (several processors)
  bool stop_ = false;
  bool failed_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread writer_;
};

#endif  // ARCHIVE_PIECE_WRITER_H_
