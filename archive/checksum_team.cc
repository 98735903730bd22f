// Share k of a piece goes to helper k - 1, share 0 stays with the caller; small
// pieces are summed by the caller alone.

#include "archive/checksum_team.h"

#include <thread>

namespace {

// Pieces below this size are not worth sharing out.
constexpr size_t kLeastShared = size_t{64} << 10;

}  // namespace

ChecksumTeam::ChecksumTeam(int helpers) {
  if (helpers < 0) {
    const unsigned processors = std::thread::hardware_concurrency();
    helpers = processors >= 8 ? 2 : processors >= 4 ? 1 : 0;
  }
  for (int k = 0; k < helpers; ++k) helpers_.push_back(std::make_unique<HelperThread>());
}

void ChecksumTeam::Update(EntryChecksum* entry, DataChecksum* data, const uint8_t* bytes,
                          size_t size) {
  if (helpers_.empty() || size < kLeastShared) {
    UpdateChecksums(entry, data, bytes, size);
    return;
  }
  const size_t shares = helpers_.size() + 1;
  std::vector<EntryChecksum> entryShares;
  std::vector<DataChecksum> dataShares;
  entryShares.reserve(shares);
  dataShares.reserve(shares);
  for (size_t k = 1; k < shares; ++k) {
    const size_t from = size * k / shares;
    const uint32_t offset = static_cast<uint32_t>(from);  // indices run modulo 2^32
    entryShares.push_back(EntryChecksum::At(entry->Index() + offset, bytes[from - 1]));
    dataShares.push_back(DataChecksum::At(data->Index() + offset, bytes[from - 1]));
  }
  for (size_t k = 1; k < shares; ++k) {
    const size_t from = size * k / shares;
    const size_t to = size * (k + 1) / shares;
    EntryChecksum* e = &entryShares[k - 1];
    DataChecksum* d = &dataShares[k - 1];
    helpers_[k - 1]->Start([=] { UpdateChecksums(e, d, bytes + from, to - from); });
  }
  UpdateChecksums(entry, data, bytes, size / shares);
  for (size_t k = 1; k < shares; ++k) {
    helpers_[k - 1]->Wait();
    entry->Join(entryShares[k - 1]);
    data->Join(dataShares[k - 1]);
  }
}
