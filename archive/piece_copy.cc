// A piece that is summed is read with the byte before it, the source of its first
// divisor, so that no thread waits for the piece before its own.

#include "archive/piece_copy.h"

#include <algorithm>

#include "foundation/ordered_pipeline.h"
#include "foundation/safe_point.h"
#include "platform/files.h"
#include "platform/thread_budget.h"

namespace teskar {

// whole_ takes its size from buffers_, which is declared first and therefore built first.
CopyBuffers::CopyBuffers()
    : buffers_(platform::ThreadsFor(platform::ParallelWork::kCopying),
               std::vector<uint8_t>(kCopyPiece + 1)),
      whole_(buffers_.size(), 0) {}

bool CopyPieces(FILE* in, int64_t offset, uint32_t size, FILE* out, CopyBuffers* buffers,
                const SumPiece& sum, const JoinPiece& join) {
  const size_t pieces = (size_t{size} + kCopyPiece - 1) / kCopyPiece;
  // Pieces k and k + count() share one buffer, so with more pieces in hand than buffers a read
  // would overwrite a piece still waiting to be written.
  const size_t ahead = std::min(
      buffers->count(),
      size_t{platform::ThreadsFor(platform::ParallelWork::kCopying, static_cast<int64_t>(pieces))});
  auto length = [size](size_t k) { return std::min<size_t>(kCopyPiece, size - k * kCopyPiece); };
  PipelineSteps steps;
  steps.produce = [&](size_t k) {
    const size_t n = length(k);
    const int64_t at = offset + static_cast<int64_t>(k * kCopyPiece);
    uint8_t* buffer = buffers->At(k);
    const bool withPrev = sum && k > 0;
    const size_t wanted = withPrev ? n + 1 : n;
    // One read fetches the earlier byte and the piece together; either way the piece starts at
    // buffer + 1, where sum and consume expect it.
    uint8_t* into = withPrev ? buffer : buffer + 1;
    buffers->Whole(k) = platform::ReadFileAt(in, withPrev ? at - 1 : at, into, wanted) == wanted;
    if (buffers->Whole(k) && sum) sum(k, buffer + 1, n, withPrev ? buffer[0] : 0);
  };
  steps.consume = [&](size_t k) {
    // A short read is only noted by produce and ends the copy here, at the piece's own turn,
    // before its sums are joined.
    if (AtSafePoint() || !buffers->Whole(k)) return false;
    if (join) join(k);
    return platform::WriteFile(out, buffers->At(k) + 1, length(k));
  };
  return RunInOrder(&platform::TheThreadPool(), pieces, ahead, steps);
}

}  // namespace teskar
