// The reading thread fills a ring of twice as many blocks as there are helpers;
// helper j forms blocks j, j + helpers, ... and frees each buffer for the block that
// comes a ring's length later (foundation/piece_ring.h). Small tables are read and
// formed on the calling thread alone.

#include "navdb/record_blocks.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/piece_ring.h"

namespace {

// Below this many blocks the threads would cost more than they save.
constexpr int64_t kLeastBlocksShared = 8;

std::atomic<int> helperSetting{-1};

int HelpersFor(int64_t blocks) {
  int helpers = helperSetting.load();
  if (helpers < 0) {
    const unsigned processors = std::thread::hardware_concurrency();
    helpers = processors >= 8 ? 3 : processors >= 4 ? 1 : 0;
  }
  return blocks >= kLeastBlocksShared ? helpers : 0;
}

// Reads up to `want` records into `into`; the number of whole records read.
size_t ReadBlock(FILE* stream, uint8_t* into, size_t recordSize, size_t want) {
  return fread(into, recordSize, want, stream);
}

}  // namespace

void SetRecordBlockHelpers(int helpers) { helperSetting.store(helpers); }

int64_t ReadRecordBlocks(FILE* stream, int64_t records, size_t recordSize, size_t perBlock,
                         const RecordBlockFunction& form) {
  if (records <= 0) return 0;
  const int64_t per = static_cast<int64_t>(perBlock);
  const int64_t blocks = (records + per - 1) / per;
  auto wanted = [&](int64_t b) {
    return static_cast<size_t>(records - b * per < per ? records - b * per : per);
  };
  const int helpers = HelpersFor(blocks);

  if (helpers > 0) {
    PieceRing ring(2 * static_cast<size_t>(helpers), perBlock * recordSize);
    std::vector<std::thread> threads;
    try {
      for (int j = 0; j < helpers; ++j) {
        threads.emplace_back([&, j] {
          for (int64_t b = j; b < blocks; b += helpers) {
            size_t count = 0;
            const uint8_t* block = ring.Await(b, &count);
            if (block == nullptr) return;  // the file ended before this block
            form(block, count, b, b * per);
            ring.Release(b);
          }
        });
      }
    } catch (const std::system_error&) {
      // fewer helpers than blocks were dealt out to: see below
    }
    if (static_cast<int>(threads.size()) == helpers) {
      int64_t read = 0;
      for (int64_t b = 0; b < blocks; ++b) {
        uint8_t* into = ring.Claim(b);
        const size_t want = wanted(b);
        const size_t got = ReadBlock(stream, into, recordSize, want);
        read += static_cast<int64_t>(got);
        if (got > 0) ring.Filled(b, got);
        if (got < want) break;
      }
      ring.Stop();  // the helpers form what was filled, then leave
      for (std::thread& thread : threads) thread.join();
      return read;
    }
    // Some helper could not start: nothing is read yet, so read on this thread.
    ring.Stop();
    for (std::thread& thread : threads) thread.join();
  }

  std::vector<uint8_t> block(perBlock * recordSize);
  int64_t read = 0;
  for (int64_t b = 0; b < blocks; ++b) {
    const size_t want = wanted(b);
    const size_t got = ReadBlock(stream, block.data(), recordSize, want);
    if (got > 0) form(block.data(), got, b, b * per);
    read += static_cast<int64_t>(got);
    if (got < want) break;
  }
  return read;
}
