// The gathering and writing of laid-out entries. A piece is formed run by run: the
// run's key is fetched once (asked for some runs ahead, since the keys lie in record
// order) and copied in whole words in front of each payload. With helpers, helper j
// forms pieces j, j + helpers, ... into a ring of twice as many buffers as helpers,
// waiting while its next buffer still holds a piece the caller has not written; the
// caller writes the pieces in order as they become ready (foundation/piece_ring.h).

#include "navdb/entry_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/little_endian.h"
#include "foundation/piece_ring.h"
#include "foundation/prefetch.h"
#include "foundation/safe_point.h"
#include "platform/files.h"

namespace {

// How many runs ahead a piece asks for a key.
constexpr size_t kPrefetchRuns = 16;
// Below this many pieces the threads would cost more than they save.
constexpr size_t kLeastPiecesShared = 4;

std::atomic<int> helperSetting{-1};

int HelpersFor(size_t pieces) {
  int helpers = helperSetting.load();
  if (helpers < 0) {
    const unsigned processors = std::thread::hardware_concurrency();
    helpers = processors >= 8 ? 3 : processors >= 4 ? 1 : 0;
  }
  return pieces >= kLeastPiecesShared ? helpers : 0;
}

// Forms the entries of slots [from, to) at `out`, which has room for them and eight
// bytes more: the key is copied in whole words from a padded copy, and the bytes a
// copy writes past the key belong to the payload written next, to the next entry,
// or to that slack.
void FormPiece(const uint8_t* keys, size_t keyWidth, const IndexLayout& layout, uint32_t from,
               uint32_t to, uint8_t* out, std::vector<uint8_t>* scratch) {
  const size_t itemSize = keyWidth + 4;
  const size_t words = (keyWidth + 7) / 8;
  scratch->assign(words * 8 + 8, 0);
  uint8_t* key = scratch->data();
  const std::vector<uint32_t>& runStart = layout.runStart;
  const size_t runs = runStart.size() - 1;
  size_t r = static_cast<size_t>(std::upper_bound(runStart.begin(), runStart.end(), from) -
                                 runStart.begin() - 1);
  for (uint32_t slot = from; slot < to; ++r) {
    if (r + kPrefetchRuns < runs) {
      Prefetch(keys + size_t{layout.runKey[r + kPrefetchRuns]} * keyWidth);
    }
    if (keyWidth > 0) memcpy(key, keys + size_t{layout.runKey[r]} * keyWidth, keyWidth);
    const uint32_t end = std::min(runStart[r + 1], to);
    for (; slot < end; ++slot) {
      for (size_t k = 0; k < words; ++k) memcpy(out + 8 * k, key + 8 * k, 8);
      StoreI32(out + keyWidth, layout.payload[slot]);
      out += itemSize;
    }
  }
}

}  // namespace

void SetEntryWriterHelpers(int helpers) { helperSetting.store(helpers); }

bool WriteEntries(FILE* file, const uint8_t* keys, int keyWidth, const IndexLayout& layout,
                  size_t pieceBytes) {
  const size_t width = keyWidth > 0 ? static_cast<size_t>(keyWidth) : 0;
  const size_t itemSize = width + 4;
  const size_t perPiece = std::max<size_t>(1, pieceBytes / itemSize);
  const uint32_t total = static_cast<uint32_t>(layout.payload.size());
  const size_t pieces = (size_t{total} + perPiece - 1) / perPiece;
  auto bounds = [&](size_t k, uint32_t* from, uint32_t* to) {
    *from = static_cast<uint32_t>(k * perPiece);
    *to = static_cast<uint32_t>(std::min<size_t>(total, (k + 1) * perPiece));
  };
  const size_t bufferBytes = perPiece * itemSize + 8;
  const int helpers = HelpersFor(pieces);

  if (helpers > 0) {
    PieceRing ring(2 * static_cast<size_t>(helpers), bufferBytes);
    std::vector<std::thread> threads;
    try {
      for (int j = 0; j < helpers; ++j) {
        threads.emplace_back([&, j] {
          std::vector<uint8_t> scratch;
          for (size_t k = static_cast<size_t>(j); k < pieces; k += static_cast<size_t>(helpers)) {
            uint8_t* out = ring.Claim(static_cast<int64_t>(k));
            if (out == nullptr) return;
            uint32_t from, to;
            bounds(k, &from, &to);
            FormPiece(keys, width, layout, from, to, out, &scratch);
            ring.Filled(static_cast<int64_t>(k), size_t{to - from} * itemSize);
          }
        });
      }
    } catch (const std::system_error&) {
      // fewer helpers than pieces were dealt out to: see below
    }
    if (static_cast<int>(threads.size()) == helpers) {
      bool ok = true;
      for (size_t k = 0; k < pieces && ok; ++k) {
        size_t size = 0;
        const uint8_t* piece = ring.Await(static_cast<int64_t>(k), &size);
        ok = piece != nullptr && !AtSafePoint() && platform::WriteFile(file, piece, size);
        ring.Release(static_cast<int64_t>(k));
      }
      ring.Stop();
      for (std::thread& thread : threads) thread.join();
      return ok;
    }
    // Some helper could not start: nothing is written yet, so write on this thread.
    ring.Stop();
    for (std::thread& thread : threads) thread.join();
  }

  std::vector<uint8_t> buffer(bufferBytes);
  std::vector<uint8_t> scratch;
  for (size_t k = 0; k < pieces; ++k) {
    uint32_t from, to;
    bounds(k, &from, &to);
    FormPiece(keys, width, layout, from, to, buffer.data(), &scratch);
    if (AtSafePoint() || !platform::WriteFile(file, buffer.data(), size_t{to - from} * itemSize)) {
      return false;
    }
  }
  return true;
}
