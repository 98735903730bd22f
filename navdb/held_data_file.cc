// Reads the data file once for a rebuild and makes it known to the builds on this
// thread. The records held are those a build would read: the header's count,
// limited to the whole records the file holds; a read that ends early holds what it
// got, as a build's own reading would stop there.

#include "navdb/held_data_file.h"

#include <cstdio>

#include "navdb/db_file_header.h"
#include "platform/files.h"

namespace {

// The builds run one after the other on the rebuild's thread; a hold is only seen
// by them.
thread_local const HeldDataFile* current = nullptr;

constexpr size_t kReadPiece = 4 * 1024 * 1024;

}  // namespace

HeldDataFile::HeldDataFile(const char* dataPath) : path_(dataPath), previous_(current) {
  current = this;
  FILE* file = platform::OpenFile(dataPath, "rb");
  if (file == nullptr) return;
  uint8_t header[kDbFileHeaderSize];
  if (fread(header, 1, sizeof header, file) != sizeof header) {
    platform::CloseFile(file);
    return;
  }
  const DbFileHeader decoded = DbFileHeader::Decode(header);
  fileSize_ = platform::FileSize(dataPath);
  const int64_t present = decoded.itemSize > 0 && fileSize_ >= kDbFileHeaderSize
                              ? (fileSize_ - kDbFileHeaderSize) / decoded.itemSize
                              : 0;
  if (decoded.itemSize <= 0 || (decoded.count > 0 && present == 0)) {
    platform::CloseFile(file);  // a damaged header: each build refuses it itself
    return;
  }
  int64_t records = decoded.count < present ? decoded.count : present;
  if (records < 0) records = 0;
  const size_t area = static_cast<size_t>(records) * static_cast<size_t>(decoded.itemSize);
  bytes_.resize(kDbFileHeaderSize + area);
  for (int i = 0; i < kDbFileHeaderSize; ++i) bytes_[static_cast<size_t>(i)] = header[i];
  size_t have = 0;
  while (have < area) {
    const size_t want = area - have < kReadPiece ? area - have : kReadPiece;
    const size_t got = fread(bytes_.data() + kDbFileHeaderSize + have, 1, want, file);
    have += got;
    if (got < want) break;  // the file ended early
  }
  platform::CloseFile(file);
  bytes_.resize(kDbFileHeaderSize + have);
  held_ = true;
}

HeldDataFile::~HeldDataFile() { current = previous_; }

const HeldDataFile* HeldDataFile::Find(const char* dataPath) {
  for (const HeldDataFile* hold = current; hold != nullptr; hold = hold->previous_) {
    if (hold->path_ == dataPath) return hold->held_ ? hold : nullptr;
  }
  return nullptr;
}

int64_t HeldDataFile::RecordsHeld(int32_t recordSize) const {
  if (recordSize <= 0) return 0;
  return static_cast<int64_t>((bytes_.size() - kDbFileHeaderSize) /
                              static_cast<size_t>(recordSize));
}
