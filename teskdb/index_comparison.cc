/*
 * Checks a stored index against its rebuild in two steps: both headers are read first, then the
 * entries both files have in common are compared in pieces of about 1 MiB, so memory use does not
 * grow with the index. A size difference is reported alone and ends the comparison. With equal
 * sizes, a differing entry and a differing header can each add a finding. Failed reads end the
 * command, except that of the stored header, which becomes a finding.
 */
#include "teskdb/index_comparison.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/little_endian.h"
#include "navdb/db_index_header.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "teskdb/command_end.h"

using namespace teskar;

namespace {

constexpr size_t kComparePiece = 1 << 20;

// The header bytes that must agree: all but the time stamp at 12..15.
bool HeadersAgree(const uint8_t* a, const uint8_t* b) {
  return memcmp(a, b, 12) == 0 && memcmp(a + 16, b + 16, kDbIndexHeaderSize - 16) == 0;
}

}  // namespace

void CompareIndex(const TableArchive& archive, uint32_t entry, const std::string& rebuilt,
                  const std::string& name, Findings* found) {
  platform::FileHandle file(rebuilt, "rb");
  const int64_t rebuiltSize = platform::FileSize(rebuilt.c_str());
  if (!file || rebuiltSize < 0) EndCommand(kExitError, "cannot read the rebuilt " + name);
  const int64_t storedSize = archive.Entry(entry).Size();

  uint8_t stored[kDbIndexHeaderSize] = {};
  uint8_t made[kDbIndexHeaderSize] = {};
  // The size is tested first, so no header is requested from an entry too small to hold one.
  const bool storedHeader =
      storedSize >= kDbIndexHeaderSize && archive.ReadEntry(entry, 0, stored, sizeof stored);
  const bool madeHeader = rebuiltSize >= kDbIndexHeaderSize &&
                          platform::ReadFileAt(file.get(), 0, made, sizeof made) == sizeof made;
  if (!madeHeader) EndCommand(kExitError, "cannot read the rebuilt " + name);
  if (!storedHeader) {
    found->push_back(
        {name, "-", "shorter than its " + std::to_string(kDbIndexHeaderSize) + "-byte header"});
    return;
  }
  // The rebuilt header sets the entry size for both files, so both are cut at the same offsets
  // even when the stored header disagrees.
  const int32_t itemSize = DbIndexHeader::Decode(made).file.itemSize;
  // The division drops a partial last entry: 30 bytes after the header with 12-byte entries count
  // as 2, leaving 6 bytes over.
  const int64_t madeCount = (rebuiltSize - kDbIndexHeaderSize) / itemSize;
  const int64_t storedCount = (storedSize - kDbIndexHeaderSize) / itemSize;

  // The entries, compared piece by piece: the first that differs, and how many do.
  int64_t firstDiffering = -1;
  int64_t differing = 0;
  const int64_t common = std::min(madeCount, storedCount);
  // A piece holds whole entries, so none straddles two reads: 12-byte entries give 1048576 / 12 =
  // 87381 per piece. An entry larger than the piece size still gets a piece of its own.
  const size_t perPiece = std::max<size_t>(1, kComparePiece / static_cast<size_t>(itemSize));
  std::vector<uint8_t> a(perPiece * itemSize);
  std::vector<uint8_t> b(perPiece * itemSize);
  for (int64_t at = 0; at < common;) {
    StopIfInterrupted();
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(perPiece), common - at);
    const size_t bytes = static_cast<size_t>(n) * itemSize;
    const int64_t offset = kDbIndexHeaderSize + at * itemSize;
    if (!archive.ReadEntry(entry, offset, a.data(), bytes) ||
        platform::ReadFileAt(file.get(), offset, b.data(), bytes) != bytes) {
      EndCommand(kExitError, "cannot read " + name);
    }
    // Equal pieces are settled by one comparison; entries are walked singly only in a piece that
    // differs.
    if (memcmp(a.data(), b.data(), bytes) != 0) {
      for (int64_t k = 0; k < n; ++k) {
        if (memcmp(a.data() + k * itemSize, b.data() + k * itemSize, itemSize) != 0) {
          // k counts within the piece, so at is added to number the entry in the whole index: k =
          // 4 in a second piece starting at 87381 is entry 87385.
          if (firstDiffering < 0) firstDiffering = at + k;
          ++differing;
        }
      }
    }
    at += n;
  }

  const bool sameSize = storedSize == rebuiltSize;
  if (!sameSize) {
    std::string text = "holds " + std::to_string(storedCount) + " entries; the rebuild makes " +
                       std::to_string(madeCount);
    if (firstDiffering >= 0)
      text += ", and index entry " + std::to_string(firstDiffering) + " differs";
    // Sizes can differ while both counts are equal, and then this remainder is what explains the
    // finding.
    if ((storedSize - kDbIndexHeaderSize) % itemSize != 0) text += " (and part of one more entry)";
    found->push_back({name, "-", text});
    return;
  }
  if (firstDiffering >= 0) {
    found->push_back({name, "index entry " + std::to_string(firstDiffering),
                      "differs from the rebuilt index (" + std::to_string(differing) +
                          (differing == 1 ? " entry differs)" : " entries differ)")});
  }
  if (!HeadersAgree(stored, made)) {
    found->push_back(
        {name, "-", "its header differs from the rebuilt index's (the time stamp aside)"});
  }
}
