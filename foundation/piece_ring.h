// Buffers that carry numbered pieces of a stream between threads: one side fills
// the pieces, the other takes them, each piece in its own buffer of a small ring, so
// that gathering, reading or forming the next pieces overlaps with work on the
// present one while memory stays at a few pieces. Piece k goes in buffer k modulo
// the ring's size, and that buffer takes piece k only once piece k - size is done.
// A waiting side first watches for a while before it sleeps (spin_wait.h).

#ifndef FOUNDATION_PIECE_RING_H_
#define FOUNDATION_PIECE_RING_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PieceRing {
 public:
  // `buffers` buffers of `bufferBytes` bytes each. REQUIRES: buffers > 0.
  PieceRing(size_t buffers, size_t bufferBytes);

  // Filling side: waits until piece k may be filled and returns its buffer, or
  // nullptr once Stop() was called.
  uint8_t* Claim(int64_t k);
  // Piece k is filled with `size` bytes (or items: the ring only hands the number on).
  void Filled(int64_t k, size_t size);

  // Taking side: waits until piece k is filled and returns its buffer and size, or
  // nullptr once Stop() was called and piece k was never filled.
  const uint8_t* Await(int64_t k, size_t* size);
  // Piece k is done with; its buffer may take piece k + size.
  void Release(int64_t k);

  // No piece is filled after this; waiting callers return nullptr as above.
  void Stop();

 private:
  // Changed under the lock (so that sleepers wake), read without it by spinners.
  std::mutex mutex_;
  std::condition_variable filled_;
  std::condition_variable released_;
  std::atomic<bool> stopped_{false};
  std::unique_ptr<std::atomic<int64_t>[]> held_;      // per buffer, its piece (or -1)
  std::unique_ptr<std::atomic<int64_t>[]> freedFor_;  // per buffer, the next piece it takes
  std::vector<size_t> sizes_;
  std::vector<std::vector<uint8_t>> buffers_;
};

#endif  // FOUNDATION_PIECE_RING_H_
