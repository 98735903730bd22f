// Share 0 is summed into the accumulators themselves, every later share into an
// accumulator that starts where the share does; the later ones are joined in order.

#include "archive/checksum_shares.h"

#include <thread>
#include <vector>

#include "foundation/worker_pool.h"

namespace {

// Pieces below this size are not worth sharing out.
constexpr size_t kLeastShared = size_t{64} << 10;

unsigned DefaultShares() {
  static const unsigned shares = [] {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors >= 8 ? 3u : processors >= 4 ? 2u : 1u;
  }();
  return shares;
}

}  // namespace

void UpdateChecksumsInShares(EntryChecksum* entry, DataChecksum* data, const uint8_t* bytes,
                             size_t size, unsigned shares) {
  if (shares == 0) shares = DefaultShares();
  if (shares < 2 || size < kLeastShared) {
    UpdateChecksums(entry, data, bytes, size);
    return;
  }
  std::vector<EntryChecksum> entryShares(shares);
  std::vector<DataChecksum> dataShares(shares);
  for (unsigned k = 1; k < shares; ++k) {
    const size_t from = size * k / shares;
    const uint32_t offset = static_cast<uint32_t>(from);  // indices run modulo 2^32
    entryShares[k] = EntryChecksum::At(entry->Index() + offset, bytes[from - 1]);
    dataShares[k] = DataChecksum::At(data->Index() + offset, bytes[from - 1]);
  }
  SharedWorkers().Run(shares, [&](unsigned k) {
    const size_t from = size * k / shares;
    const size_t to = size * (k + 1) / shares;
    if (k == 0) {
      UpdateChecksums(entry, data, bytes, to);
    } else {
      UpdateChecksums(&entryShares[k], &dataShares[k], bytes + from, to - from);
    }
  });
  for (unsigned k = 1; k < shares; ++k) {
    entry->Join(entryShares[k]);
    data->Join(dataShares[k]);
  }
}
