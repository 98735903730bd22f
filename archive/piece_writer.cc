// The writer thread waits for a piece, writes it with the lock released and reports
// back; the caller swaps its filled buffer with the written one, so no piece is ever
// copied. Each side waits for the other once per piece, and first watches for it
// a while before it sleeps (foundation/spin_wait.h).

#include "archive/piece_writer.h"

#include <exception>

#include "foundation/spin_wait.h"
#include "platform/files.h"

PieceWriter::PieceWriter(size_t pieceSize) : piece_(pieceSize) {
  spin_ = SpinningPays();
  try {
    inFlight_.resize(pieceSize);
    writer_ = std::thread(&PieceWriter::WritePieces, this);
  } catch (const std::exception&) {
    // No thread, or no room for a second piece: Hand writes each piece itself.
  }
}

PieceWriter::~PieceWriter() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

bool PieceWriter::Hand(FILE* file, size_t size) {
  if (!writer_.joinable()) {
    if (failed_) return false;
    failed_ = !platform::WriteFile(file, piece_.data(), size);
    return !failed_;
  }
  if (spin_) SpinUntil([this] { return !busy_.load(std::memory_order_acquire); });
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    if (failed_) return false;
    piece_.swap(inFlight_);
    file_ = file;
    size_ = size;
    busy_ = true;
  }
  changed_.notify_all();
  return true;
}

bool PieceWriter::Drain() {
  if (spin_) SpinUntil([this] { return !busy_.load(std::memory_order_acquire); });
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  const bool whole = !failed_;
  failed_ = false;
  return whole;
}

void PieceWriter::WritePieces() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (spin_ && !busy_) {
      lock.unlock();
      SpinUntil([this] { return busy_.load(std::memory_order_acquire); });
      lock.lock();
    }
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;  // stopped with nothing left
    FILE* file = file_;
    const size_t size = size_;
    lock.unlock();
    const bool written = platform::WriteFile(file, inFlight_.data(), size);
    lock.lock();
    if (!written) failed_ = true;
    busy_ = false;
    changed_.notify_all();
  }
}
