// Copying a file in pieces: the pieces are read a few ahead on pool threads, with
// positioned reads that several threads may make at once, while the calling thread
// writes them in order (foundation/ordered_pipeline.h). Memory stays at the pieces
// in hand, however large the file. The pieces go straight between the system and the
// piece: a stream buffer between them would copy every byte once more. Each piece
// may be summed on the thread that read it, and its sums joined in order.

#ifndef ARCHIVE_PIECE_COPY_H_
#define ARCHIVE_PIECE_COPY_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/stream_io.h"

namespace teskar {

// The size of a piece.
constexpr size_t kCopyPiece = platform::kStreamPiece;

// The buffers of the copies of one archive, made once for all its files: one per
// piece in hand (platform/thread_budget.h), each with room for the byte before its
// piece.
class CopyBuffers {
 public:
  CopyBuffers();
  size_t count() const { return buffers_.size(); }
  // The buffer of piece k: the byte before the piece, then the piece.
  uint8_t* At(size_t k) { return buffers_[k % buffers_.size()].data(); }
  // Whether piece k was read in full.
  uint8_t& Whole(size_t k) { return whole_[k % whole_.size()]; }

 private:
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<uint8_t> whole_;
};

// Sums piece k's `size` bytes, which follow the byte `prev` (0 for piece 0), on the
// thread that read it.
using SumPiece = std::function<void(size_t k, const uint8_t* bytes, size_t size, uint8_t prev)>;
// Joins piece k's sums, on the calling thread, before the piece is written.
using JoinPiece = std::function<void(size_t k)>;

// Copies the `size` bytes at `offset` of `in` to the end of `out`, each piece written
// after a safe point (foundation/safe_point.h). `sum` and `join`, when given, sum
// each piece. False when a read comes up short, a write fails or an interrupt is
// requested; no piece after it is written. REQUIRES: `in` is unbuffered or was only
// read through positioned reads; nothing but this copy writes `out` meanwhile.
bool CopyPieces(FILE* in, int64_t offset, uint32_t size, FILE* out, CopyBuffers* buffers,
                const SumPiece& sum = nullptr, const JoinPiece& join = nullptr);

}  // namespace teskar

#endif  // ARCHIVE_PIECE_COPY_H_
