// The pieces of an entry are formed and summed on pool threads a few ahead, and
// written in order on the calling thread (foundation/ordered_pipeline.h), as the
// copies of piece_copy.h are. Each piece's partial sums start from where the piece
// stands in its entry and in the data area, after the byte before it.

#include "archive/archive_writer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "archive/pod_archive.h"
#include "foundation/ordered_pipeline.h"
#include "foundation/safe_point.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "platform/stream_io.h"
#include "platform/thread_budget.h"

namespace teskar {

namespace {

constexpr size_t kMaxNameLength = kEpdNameField - 1;
// How many bytes an entry writes between two requests to start their write-back.
constexpr int64_t kWriteBackStep = 8 << 20;
// The fewest pieces in hand at once, when they are formed on more than one thread.
constexpr size_t kLeastInFlight = 3;

std::string UpperCased(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

bool ByBytes(const ArchiveWriter::Planned& a, const ArchiveWriter::Planned& b) {
  const size_t n = std::min(a.name.size(), b.name.size());
  const int order = memcmp(a.name.data(), b.name.data(), n);
  if (order != 0) return order < 0;
  return a.name.size() < b.name.size();
}

int32_t Now() { return static_cast<int32_t>(time(nullptr)); }

}  // namespace

ArchiveWriter::~ArchiveWriter() { Abandon(); }

bool ArchiveWriter::Begin(const std::string& target, const std::string& previous,
                          const char* description, std::vector<Planned> entries) {
  Abandon();
  target_ = target;
  previous_ = previous;
  StoreText(description_, kEpdDescriptionField, description);
  for (Planned& e : entries) {
    e.name = UpperCased(std::move(e.name));
    // A longer name has no place in the 64-byte field; cutting it would name another
    // file.
    if (e.name.size() > kMaxNameLength) return false;
  }
  std::stable_sort(entries.begin(), entries.end(), ByBytes);
  entries_.clear();
  entries_.reserve(entries.size());
  uint64_t position = kEpdHeaderSize + uint64_t{entries.size()} * kEpdEntrySize;
  for (const Planned& e : entries) {
    // The next entry's offset must still fit its 32-bit field.
    if (position + e.size + 1 > UINT32_MAX) return false;
    WrittenEntry written;
    written.name = e.name;
    written.size = e.size;
    written.offset = static_cast<uint32_t>(position);
    written.tag = e.tag;
    entries_.push_back(written);
    position += uint64_t{e.size} + 1;
  }
  parts_.assign(entries_.size(), DataChecksum());
  written_.assign(entries_.size(), 0);
  // The temporary file is made new under a name nobody can have planted anything at.
  file_ = platform::FileHandle(
      platform::CreateNewFile(target_ + kTemporaryInfix, kTemporarySuffix, &temporary_));
  if (!file_) {
    temporary_.clear();
    return false;
  }
  platform::MakeUnbuffered(file_.get());
  platform::ReserveFileSpace(file_.get(), static_cast<int64_t>(position));
  return true;
}

bool ArchiveWriter::WriteEntry(size_t index, const EntryPieces& pieces) {
  if (!file_ || index >= entries_.size()) return false;
  WrittenEntry& entry = entries_[index];
  const uint32_t dataIndex =
      entry.offset - static_cast<uint32_t>(kEpdHeaderSize + entries_.size() * kEpdEntrySize);
  std::vector<uint32_t> start(pieces.count + 1, 0);
  for (size_t k = 0; k < pieces.count; ++k) {
    const size_t n = pieces.length(k);
    if (n > kWriterPiece || uint64_t{start[k]} + n > entry.size) return false;
    start[k + 1] = start[k] + static_cast<uint32_t>(n);
  }
  if (start[pieces.count] != entry.size) return false;

  // Three pieces in hand at least: with two, on two processors, one thread often
  // waited for the other to form or write a piece. With the pieces claimed, 6% off
  // a million waypoints or airports there.
  const size_t wanted = std::max<size_t>(
      kLeastInFlight, pieces.inFlight > 0
                          ? pieces.inFlight
                          : size_t{platform::ThreadsFor(platform::ParallelWork::kCopying)});
  const size_t ahead =
      platform::ThreadsFor(platform::ParallelWork::kCopying, static_cast<int64_t>(pieces.count)) > 1
          ? wanted
          : 1;
  std::vector<std::vector<uint8_t>> buffers(std::max<size_t>(ahead, 1));
  std::vector<EntryChecksum> entrySums(buffers.size());
  std::vector<DataChecksum> dataSums(buffers.size());
  std::vector<uint8_t> whole(buffers.size(), 0);
  EntryChecksum checksum;
  DataChecksum data = DataChecksum::At(dataIndex, 0);
  // The bytes written go to disk while the run goes on, a few MB at a time, so that
  // the flush at the end waits only for the last of them.
  int64_t unflushed = int64_t{entry.offset};
  PipelineSteps steps;
  // Whichever thread is free forms and sums the next piece.
  steps.claimed = true;
  steps.produce = [&](size_t k) {
    const size_t slot = k % buffers.size();
    std::vector<uint8_t>& buffer = buffers[slot];
    const size_t n = start[k + 1] - start[k];
    buffer.resize(n + 8);
    uint8_t before = 0;
    whole[slot] = pieces.fill(k, buffer.data(), &before);
    if (!whole[slot]) return;
    if (k == 0) before = 0;
    entrySums[slot] = EntryChecksum::At(start[k], before);
    dataSums[slot] = DataChecksum::At(dataIndex + start[k], before);
    UpdateChecksums(&entrySums[slot], &dataSums[slot], buffer.data(), n);
  };
  steps.consume = [&](size_t k) {
    const size_t slot = k % buffers.size();
    if (AtSafePoint() || !whole[slot]) return false;
    checksum.Join(entrySums[slot]);
    data.Join(dataSums[slot]);
    if (!platform::WriteFileAt(file_.get(), int64_t{entry.offset} + start[k], buffers[slot].data(),
                               start[k + 1] - start[k])) {
      return false;
    }
    const int64_t end = int64_t{entry.offset} + start[k + 1];
    if (end - unflushed >= kWriteBackStep) {
      platform::StartWriteBack(file_.get(), unflushed, end - unflushed);
      unflushed = end;
    }
    return true;
  };
  if (!RunInOrder(&platform::TheThreadPool(), pieces.count, buffers.size(), steps)) return false;
  const uint8_t zero = 0;
  if (!platform::WriteFileAt(file_.get(), int64_t{entry.offset} + entry.size, &zero, 1)) {
    return false;
  }
  data.Update(&zero, 1);
  platform::StartWriteBack(file_.get(), unflushed,
                           int64_t{entry.offset} + entry.size + 1 - unflushed);
  entry.time = Now();
  entry.checksum = static_cast<int32_t>(checksum.Value());
  parts_[index] = data;
  written_[index] = 1;
  return true;
}

bool ArchiveWriter::Commit() {
  if (!file_) return false;
  bool written = std::all_of(written_.begin(), written_.end(), [](uint8_t w) { return w != 0; });
  DataChecksum data;
  for (const DataChecksum& part : parts_) data.Join(part);
  dataChecksum_ = static_cast<int32_t>(data.Value());
  if (written) {
    std::vector<uint8_t> bytes(kEpdHeaderSize + entries_.size() * kEpdEntrySize);
    EpdFileHeader header;
    header.magic = EpdMagic;
    memcpy(header.description, description_, sizeof header.description);
    header.entryCount = static_cast<uint32_t>(entries_.size());
    header.reserved = 0;
    header.dataChecksum = dataChecksum_;
    EncodeEpdFileHeader(header, bytes.data());
    for (size_t i = 0; i < entries_.size(); ++i) {
      const WrittenEntry& entry = entries_[i];
      EpdFileEntry stored;
      StoreText(stored.name, kEpdNameField, entry.name.c_str());
      stored.size = entry.size;
      stored.offset = entry.offset;
      stored.time = entry.time;
      stored.checksum = entry.checksum;
      EncodeEpdFileEntry(stored, bytes.data() + kEpdHeaderSize + i * kEpdEntrySize);
    }
    written = platform::WriteFileAt(file_.get(), 0, bytes.data(), bytes.size());
  }
  written = written && platform::FlushFile(file_.get());
  // The new archive takes the old one's permissions, or those of the plain-layout
  // archive it is made beside; a new one gets the mode any new file gets. They are
  // set through the open file, so no name is resolved twice. A file system without
  // permission bits refuses them, which is no reason to keep the old table.
  if (written && !previous_.empty() && platform::FileSize(previous_.c_str()) >= 0) {
    platform::GivePermissionsOf(file_.get(), previous_.c_str());
  } else if (written) {
    platform::GiveDefaultPermissions(file_.get());
  }
  // Whoever may write the archive's folder could have put something else at the
  // temporary name meanwhile; only the file written here is put in place.
  written = written && platform::StillNamed(file_.get(), temporary_.c_str());
  written = file_.Close() && written;
  // The last safe point: once the rename is done, the new archive is the table.
  written = written && !AtSafePoint();
  written = written && platform::ReplaceFile(temporary_.c_str(), target_.c_str());
  if (!written) {
    platform::RemoveFile(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void ArchiveWriter::Abandon() {
  if (temporary_.empty()) return;
  file_.Close();
  platform::RemoveFile(temporary_.c_str());
  temporary_.clear();
}

}  // namespace teskar
