// The ring's bookkeeping: one lock, and per buffer the piece it holds and the piece
// it may take next, both also readable without the lock so that a waiter can watch
// them before it sleeps. Pieces are a quarter of a megabyte or so, so a lock per
// piece costs nothing beside the work done on it.

#include "foundation/piece_ring.h"

#include "foundation/spin_wait.h"

PieceRing::PieceRing(size_t buffers, size_t bufferBytes)
    : held_(new std::atomic<int64_t>[buffers]),
      freedFor_(new std::atomic<int64_t>[buffers]),
      sizes_(buffers, 0),
      buffers_(buffers) {
  for (size_t b = 0; b < buffers; ++b) {
    held_[b] = -1;
    freedFor_[b] = static_cast<int64_t>(b);
    buffers_[b].resize(bufferBytes);
  }
}

uint8_t* PieceRing::Claim(int64_t k) {
  const size_t b = static_cast<size_t>(k) % buffers_.size();
  auto ready = [&] { return stopped_ || freedFor_[b] == k; };
  if (SpinningPays()) SpinUntil(ready);
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, ready);
  return stopped_ ? nullptr : buffers_[b].data();
}

void PieceRing::Filled(int64_t k, size_t size) {
  const size_t b = static_cast<size_t>(k) % buffers_.size();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_[b] = k;
    sizes_[b] = size;
  }
  filled_.notify_all();
}

const uint8_t* PieceRing::Await(int64_t k, size_t* size) {
  const size_t b = static_cast<size_t>(k) % buffers_.size();
  auto ready = [&] { return stopped_ || held_[b] == k; };
  if (SpinningPays()) SpinUntil(ready);
  std::unique_lock<std::mutex> lock(mutex_);
  filled_.wait(lock, ready);
  if (held_[b] != k) return nullptr;
  *size = sizes_[b];
  return buffers_[b].data();
}

void PieceRing::Release(int64_t k) {
  const size_t b = static_cast<size_t>(k) % buffers_.size();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_[b] = -1;
    freedFor_[b] = k + static_cast<int64_t>(buffers_.size());
  }
  released_.notify_all();
}

void PieceRing::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  filled_.notify_all();
  released_.notify_all();
}
