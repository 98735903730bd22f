// The steps of one index build. The first and last steps open, write and close every
// file and make every report. The middle one only reads the open data file, so that
// it may run on any thread.
//
// What a build refuses, leaving any index file as it was (and creating none):
//  - a data file that cannot be opened, whose header cannot be read, whose record
//    size is 0 or less, or that counts records of which not one fits in the file;
//  - a definition file that cannot be opened, or a key it cannot plan
//    (index_builders.h);
//  - an existing index file whose header cannot be read, whose key width or item size
//    differs from the key the builder forms, or that holds fewer entries than its
//    header counts.
// A data file holding fewer whole records than its header counts is indexed as far
// as it goes: the missing records get no entry (the running count still reads
// "i of <header count>").

#include "navdb/pending_build.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "foundation/report.h"
#include "navdb/db_index_header.h"
#include "navdb/entry_writer.h"
#include "navdb/global_grid.h"
#include "navdb/index_builders.h"
#include "navdb/index_order.h"
#include "navdb/table_bytes.h"
#include "navdb/table_names.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/stream_io.h"

namespace teskar {

namespace {

int32_t Now() { return static_cast<int32_t>(time(nullptr)); }

// The source of a data file of `fileSize` bytes whose header is `header`, or one
// without bytes when the build must not go on: a record size no record of which
// fits in the file marks a damaged header, unless the table is empty; nothing is
// ever allocated from it.
DataSource CheckedSource(const TableBytes* bytes, const DbFileHeader& header, int64_t fileSize) {
  DataSource source;
  const int64_t present = header.itemSize > 0 && fileSize >= kDbFileHeaderSize
                              ? (fileSize - kDbFileHeaderSize) / header.itemSize
                              : 0;
  if (header.itemSize <= 0 || (header.count > 0 && present == 0)) return source;
  source.bytes = bytes;
  source.recordSize = header.itemSize;
  source.headerCount = header.count;
  source.records = header.count < present ? header.count : present;
  if (source.records < 0) source.records = 0;
  return source;
}

// Opens the data file into `data`, reads its header into `header` and the
// definition beside it into `definition` (cleared first). Returns the source of the
// open file, whose bytes `*bytes` holds, or one without bytes (and `data` closed)
// when the build must not go on. A data file or definition that is there but cannot
// be opened, unlike a missing one, sets `*writeFailed`.
DataSource OpenData(const char* dataPath, platform::FileHandle* data,
                    std::unique_ptr<FileBytes>* bytes, DbFileHeader* header,
                    DbDefinition* definition, bool* writeFailed) {
  DataSource none;
  *data = platform::FileHandle(dataPath, "rb");
  platform::MakeUnbuffered(data->get());
  if (!*data) {
    if (platform::FileSize(dataPath) >= 0) *writeFailed = true;
    return none;
  }
  uint8_t encoded[kDbFileHeaderSize];
  if (fread(encoded, 1, sizeof encoded, data->get()) != sizeof encoded) {
    data->Close();
    return none;
  }
  *header = DbFileHeader::Decode(encoded);
  const std::string definitionPath = DefinitionPathBeside(dataPath);
  platform::FileHandle text(definitionPath.c_str(), "rt");
  if (!text) {
    data->Close();
    if (platform::FileSize(definitionPath.c_str()) >= 0) *writeFailed = true;
    return none;
  }
  // Cleared so that slots the file does not reach cannot hold another table's fields.
  *definition = DbDefinition();
  ReadDefinitionForIndex(text.get(), definition);
  text.Close();

  const int64_t fileSize = platform::FileSize(dataPath);
  *bytes = std::make_unique<FileBytes>(data->get(), 0, fileSize);
  DataSource source = CheckedSource(bytes->get(), *header, fileSize);
  if (source.bytes == nullptr) data->Close();
  return source;
}

// The source of the data file `bytes` and its header into `header`; one without
// bytes when the build must not go on (the header cannot be read, or see
// CheckedSource).
DataSource SourceOfBytes(const TableBytes& bytes, DbFileHeader* header) {
  uint8_t encoded[kDbFileHeaderSize];
  if (bytes.ReadAt(0, encoded, sizeof encoded) != sizeof encoded) return DataSource();
  *header = DbFileHeader::Decode(encoded);
  return CheckedSource(&bytes, *header, bytes.Size());
}

// Opens the index file for update, creating it with an empty header when it does
// not exist. Fills `header` and returns the open file, or none (file left as it was)
// when it cannot be used for this key.
platform::FileHandle OpenIndex(const char* indexPath, const IndexPlan& plan,
                               DbIndexHeader* header) {
  platform::FileHandle index(indexPath, "r+b");
  if (!index) {
    platform::FileHandle created(indexPath, "wb");
    if (!created) return index;
    uint8_t bytes[kDbIndexHeaderSize] = {};
    DbIndexHeader::ForNewIndex(plan.keyTag, plan.keyType, plan.keyWidth, Now()).Encode(bytes);
    const bool written = platform::WriteFile(created.get(), bytes, sizeof bytes);
    if (!created.Close() || !written) return index;
    index = platform::FileHandle(indexPath, "r+b");
    if (!index) return index;
  }
  platform::MakeUnbuffered(index.get());
  uint8_t bytes[kDbIndexHeaderSize];
  if (fread(bytes, 1, sizeof bytes, index.get()) != sizeof bytes) {
    index.Close();
    return index;
  }
  *header = DbIndexHeader::Decode(bytes);
  const int64_t itemSize = int64_t{plan.keyWidth} + 4;
  const int64_t size = platform::FileSize(indexPath);
  if (header->keyWidth != plan.keyWidth || header->file.itemSize != itemSize ||
      header->file.count < 0 || kDbIndexHeaderSize + header->file.count * itemSize > size) {
    index.Close();
  }
  return index;
}

// Appends the `count` entries stored in the index file after its header.
bool ReadExistingEntries(FILE* index, int32_t count, IndexEntries* entries) {
  const size_t itemSize = static_cast<size_t>(entries->keyWidth) + 4;
  if (!platform::SeekTo(index, kDbIndexHeaderSize)) return false;
  std::vector<uint8_t> piece(platform::kStreamPiece / itemSize > 0
                                 ? platform::kStreamPiece / itemSize * itemSize
                                 : itemSize);
  int64_t left = count;
  while (left > 0) {
    const size_t items = static_cast<size_t>(
        left < static_cast<int64_t>(piece.size() / itemSize) ? left : piece.size() / itemSize);
    if (fread(piece.data(), itemSize, items, index) != items) return false;
    for (size_t k = 0; k < items; ++k) {
      const uint8_t* entry = piece.data() + k * itemSize;
      const uint32_t n = entries->count++;
      memcpy(entries->KeyAt(n), entry, static_cast<size_t>(entries->keyWidth));
      entries->positions[n] = DbIndexEntry::Position(entry, entries->keyWidth);
    }
    left -= static_cast<int64_t>(items);
  }
  return true;
}

// "<i> of <count> records indexed", as "%d of %d records indexed" writes it.
class ProgressText {
 public:
  explicit ProgressText(int32_t count) {
    snprintf(tail_, sizeof tail_, " of %d records indexed", static_cast<int>(count));
  }
  const char* For(int64_t i) {
    char digits[24];
    int n = 0;
    uint64_t v = static_cast<uint64_t>(i);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    int at = 0;
    while (n > 0) text_[at++] = digits[--n];
    strcpy(text_ + at, tail_);
    return text_;
  }

 private:
  char tail_[40];
  char text_[64];
};

// The pieces of the entries as laid out, their keys held back to back or trimmed.
IndexPieces PiecesOf(const IndexEntries& entries, const IndexLayout& layout) {
  if (entries.trimmed) return IndexPieces(entries.Trimmed(), layout, platform::kStreamPiece);
  return IndexPieces(entries.keys.data(), entries.keyWidth, layout, platform::kStreamPiece);
}

// Writes the entries as laid out after the header, then the header with the new
// count and time. After a failed write the header on disk stays as it was.
bool WriteIndex(FILE* index, DbIndexHeader header, const IndexEntries& entries,
                const IndexLayout& layout) {
  if (!platform::SeekTo(index, kDbIndexHeaderSize) ||
      !WriteEntries(index, PiecesOf(entries, layout))) {
    return false;
  }
  header.file.count = static_cast<int32_t>(layout.payload.size());
  header.file.modified = Now();
  uint8_t bytes[kDbIndexHeaderSize];
  header.Encode(bytes);
  return platform::SeekTo(index, 0) && platform::WriteFile(index, bytes, sizeof bytes);
}

// The index with the new count and time, header first, to `output`.
bool WriteIndexTo(IndexOutput* output, const char* indexPath, DbIndexHeader header,
                  const IndexEntries& entries, const IndexLayout& layout) {
  header.file.count = static_cast<int32_t>(layout.payload.size());
  header.file.modified = Now();
  uint8_t bytes[kDbIndexHeaderSize];
  header.Encode(bytes);
  return output->WriteIndex(indexPath, bytes, PiecesOf(entries, layout));
}

// Only the key of each group is written. Where the groups are far fewer than the
// entries (countries, grid squares), those keys alone are kept, in group order, so
// that a build laid out and waiting for its turn to be written holds little beside
// its layout; a numbered grid build holds no other keys. The layout's key number per
// group is then let go (group r carries key r), and so it is where every key is its
// own group, in order.
void KeepGroupKeysOnly(IndexEntries* entries, IndexLayout* layout) {
  const size_t groups = layout->groupKey.size();
  const size_t width = static_cast<size_t>(entries->keyWidth);
  if (groups == 0) return;
  if (!entries->codes.empty()) {
    UninitializedVector<uint8_t> made(groups * width);
    for (size_t r = 0; r < groups; ++r) {
      FormGridKeyOf(entries->codes[layout->groupKey[r]], made.data() + r * width);
    }
    entries->keys.swap(made);
    std::vector<uint32_t>().swap(layout->groupKey);
    return;
  }
  if (!entries->trimmed) {
    bool inOrder = true;
    for (size_t r = 0; r < groups && inOrder; ++r) inOrder = layout->groupKey[r] == r;
    if (inOrder) {
      std::vector<uint32_t>().swap(layout->groupKey);
      return;
    }
  }
  if (width == 0 || groups * 2 > entries->count) return;
  UninitializedVector<uint8_t> kept(groups * width);
  const TrimmedKeys trimmed = entries->Trimmed();
  for (size_t r = 0; r < groups; ++r) {
    if (entries->trimmed) {
      trimmed.Expand(layout->groupKey[r], kept.data() + r * width);
    } else {
      memcpy(kept.data() + r * width, entries->keys.data() + size_t{layout->groupKey[r]} * width,
             width);
    }
  }
  entries->keys.swap(kept);
  entries->trimmed = false;  // the kept keys stand back to back
  UninitializedVector<uint32_t>().swap(entries->keyStart);
  UninitializedVector<uint8_t>().swap(entries->keyLength);
  std::vector<uint32_t>().swap(layout->groupKey);
}

}  // namespace

// Everything a build holds between its steps.
struct PendingBuild::State {
  platform::FileHandle data;         // open until Finish, for a data file on disk
  std::unique_ptr<FileBytes> bytes;  // of `data`
  DataSource source;                 // of `data`, or of the bytes the build was given
  IndexOutput* output = nullptr;     // where the index goes instead of a file
  std::string indexPath;
  bool usable = false;
  IndexPlan plan;
  platform::FileHandle index;
  DbIndexHeader header;
  bool failed = false;  // the index file could not be opened, created or read
  IndexEntries entries;
  uint32_t existing = 0;
  RecordsRead read;
  IndexLayout layout;
  bool computed = false;

  State(platform::FileHandle dataFile, DataSource dataSource, bool planUsable,
        const IndexPlan& keyPlan)
      : data(std::move(dataFile)), source(dataSource), usable(planUsable), plan(keyPlan) {}

  // The first step for an index that goes to `output`: made afresh, with no entries.
  void StartFreshIndex(IndexOutput* to, const char* path) {
    output = to;
    indexPath = path;
    if (!usable) return;
    header = DbIndexHeader::ForNewIndex(plan.keyTag, plan.keyType, plan.keyWidth, Now());
    entries.keyWidth = plan.keyWidth;
  }

  // The first step: the index file opened (created when missing) and its entries
  // read, when the plan is usable.
  void OpenIndexFile(const char* indexPath) {
    if (!usable) return;
    DbIndexHeader found;
    index = OpenIndex(indexPath, plan, &found);
    if (!index) {
      failed = true;
      return;
    }
    header = found;
    entries.keyWidth = plan.keyWidth;
    const size_t count = static_cast<size_t>(header.file.count);
    entries.keys.resize(count * static_cast<size_t>(plan.keyWidth));
    entries.positions.resize(count);
    if (!ReadExistingEntries(index.get(), header.file.count, &entries)) {
      index.Close();
      failed = true;
      return;
    }
    existing = entries.count;
  }

  void CloseAll() {
    index.Close();
    data.Close();
    source.bytes = nullptr;
  }
};

PendingBuild::PendingBuild() = default;
PendingBuild::PendingBuild(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingBuild::PendingBuild(PendingBuild&&) noexcept = default;
PendingBuild& PendingBuild::operator=(PendingBuild&& other) noexcept {
  if (state_ != nullptr) state_->CloseAll();
  state_ = std::move(other.state_);
  return *this;
}
PendingBuild::~PendingBuild() {
  if (state_ != nullptr) state_->CloseAll();
}

bool PendingBuild::HasWork() const {
  return state_ != nullptr && state_->usable && !state_->failed;
}

void PendingBuild::ReadWith(SharedRecordReading* shared) {
  if (state_ != nullptr) state_->source.shared = shared;
}

void PendingBuild::ReadOnThreads(unsigned threads) {
  if (state_ != nullptr) state_->source.readThreads = threads;
}

void PendingBuild::Compute() {
  if (!HasWork() || state_->computed) return;
  State& s = *state_;
  s.computed = true;
  const size_t capacity = static_cast<size_t>(s.existing) + static_cast<size_t>(s.source.records);
  const size_t width = static_cast<size_t>(s.plan.keyWidth);
  // Grid keys are numbered as they are formed, so the layout need not sort keys, and
  // only the groups' keys are made; entries from the file would have to be numbered
  // from their bytes, and are rare.
  const bool numbered = s.plan.shape == KeyShape::kGrid && s.existing == 0;
  if (!numbered) s.entries.keys.resize(capacity * width);
  s.entries.positions.resize(capacity);
  // Wide field keys of an index made afresh are held trimmed: of their room only the
  // pages their stored bytes reach are touched.
  s.entries.trimmed = s.plan.shape == KeyShape::kField && s.existing == 0 &&
                      s.plan.keyWidth >= kLeastTrimmedWidth &&
                      s.plan.keyWidth <= kMostTrimmedWidth && capacity * width <= UINT32_MAX;
  if (s.entries.trimmed) {
    s.entries.keyStart.resize(capacity);
    s.entries.keyLength.resize(capacity);
  }
  if (numbered) s.entries.codes.resize(capacity);
  s.read = ReadRecords(s.source, s.plan, &s.entries);
  s.entries.positions.resize(s.entries.count);
  if (s.read.strictlyAscending) {
    // Every key its own group, in the order of the records: the layout the
    // insertions leave is the entries as they stand, and the keys need no second
    // look.
    s.layout.groupStart.resize(size_t{s.entries.count} + 1);
    std::iota(s.layout.groupStart.begin(), s.layout.groupStart.end(), 0u);
    s.layout.payload = std::move(s.entries.positions);
  } else if (s.entries.trimmed) {
    s.layout = LayOutIndex(s.entries.Trimmed(), std::move(s.entries.positions));
  } else {
    s.layout = LayOutIndex(s.entries.keys.data(), s.plan.keyWidth, s.existing,
                           std::move(s.entries.positions),
                           s.entries.codes.empty() ? nullptr : s.entries.codes.data());
  }
  KeepGroupKeysOnly(&s.entries, &s.layout);
  UninitializedVector<uint16_t>().swap(s.entries.codes);
}

bool PendingBuild::Finish(Reporter* reporter) {
  if (state_ == nullptr) return true;
  State& s = *state_;
  bool ok = !s.failed;
  if (HasWork()) {
    Compute();  // when the caller did not
    // The running count, every 100 records, as the records went by: each count is
    // taken before its record is read, so a file that ends before its header's count
    // also counts the record whose read found the end.
    ProgressText progress(s.source.headerCount);
    const int64_t tried = s.read.records + (s.read.records < s.source.headerCount ? 1 : 0);
    for (int64_t i = 0; i < tried; i += 100) reporter->ReportProgress(progress.For(i));
    if (s.read.bandCache >= 0) SetLatitudeBandCache(s.read.bandCache);
    if (s.output != nullptr) {
      ok = WriteIndexTo(s.output, s.indexPath.c_str(), s.header, s.entries, s.layout);
    } else {
      const bool written = WriteIndex(s.index.get(), s.header, s.entries, s.layout);
      ok = s.index.Close() && written;
    }
  }
  s.CloseAll();
  state_.reset();
  return ok;
}

PendingBuild PendingBuild::Prepare(IndexKind kind, const char* dataPath, const char* indexPath,
                                   const char* tag, const char* secondTag, DbFileHeader* header,
                                   DbDefinition* definition, bool* writeFailed) {
  platform::FileHandle data;
  std::unique_ptr<FileBytes> bytes;
  DataSource source = OpenData(dataPath, &data, &bytes, header, definition, writeFailed);
  if (source.bytes == nullptr) return PendingBuild();
  IndexPlan plan;
  const bool usable = PlanIndexKey(kind, *definition, tag, secondTag, source.recordSize, &plan);
  auto state = std::make_unique<PendingBuild::State>(std::move(data), source, usable, plan);
  state->bytes = std::move(bytes);
  state->OpenIndexFile(indexPath);
  return PendingBuild(std::move(state));
}

PendingBuild PendingBuild::PrepareOnBytes(IndexKind kind, const TableBytes& data,
                                          const DbDefinition& definitionForIndex,
                                          const char* indexPath, const char* tag,
                                          const char* secondTag, DbFileHeader* header,
                                          DbDefinition* definition, IndexOutput* output) {
  DataSource source = SourceOfBytes(data, header);
  if (source.bytes == nullptr) return PendingBuild();
  *definition = definitionForIndex;
  IndexPlan plan;
  const bool usable = PlanIndexKey(kind, *definition, tag, secondTag, source.recordSize, &plan);
  auto state = std::make_unique<PendingBuild::State>(platform::FileHandle(), source, usable, plan);
  state->StartFreshIndex(output, indexPath);
  return PendingBuild(std::move(state));
}

struct PendingBuild::SizeCount::Plans {
  int32_t recordSize = 0;
  std::vector<IndexPlan> plans;
  std::vector<size_t> planned;  // the index of each plan
  std::vector<int64_t> counts;
  size_t indexCount = 0;
};

PendingBuild::SizeCount::SizeCount(const DbDefinition& definitionForIndex, int32_t recordSize,
                                   const std::vector<IndexToSize>& indexes)
    : plans_(std::make_unique<Plans>()) {
  plans_->recordSize = recordSize;
  plans_->indexCount = indexes.size();
  for (size_t i = 0; i < indexes.size(); ++i) {
    IndexPlan plan;
    if (PlanIndexKey(indexes[i].kind, definitionForIndex, indexes[i].tag, indexes[i].secondTag,
                     recordSize, &plan)) {
      plans_->plans.push_back(plan);
      plans_->planned.push_back(i);
    }
  }
  plans_->counts.assign(plans_->plans.size(), 0);
}

PendingBuild::SizeCount::~SizeCount() = default;

void PendingBuild::SizeCount::Add(const uint8_t* records, size_t count) {
  for (size_t p = 0; p < plans_->plans.size(); ++p) {
    plans_->counts[p] += CountEntriesIn(plans_->plans[p], records, count, plans_->recordSize);
  }
}

void PendingBuild::SizeCount::Join(const SizeCount& other) {
  for (size_t p = 0; p < plans_->counts.size() && p < other.plans_->counts.size(); ++p) {
    plans_->counts[p] += other.plans_->counts[p];
  }
}

std::vector<int64_t> PendingBuild::SizeCount::Sizes() const {
  std::vector<int64_t> sizes(plans_->indexCount, -1);
  for (size_t p = 0; p < plans_->plans.size(); ++p) {
    sizes[plans_->planned[p]] =
        kDbIndexHeaderSize + plans_->counts[p] * (int64_t{plans_->plans[p].keyWidth} + 4);
  }
  return sizes;
}

std::vector<int64_t> PendingBuild::IndexFileSizes(const TableBytes& data,
                                                  const DbDefinition& definitionForIndex,
                                                  const std::vector<IndexToSize>& indexes) {
  std::vector<int64_t> sizes(indexes.size(), -1);
  DbFileHeader header;
  const DataSource source = SourceOfBytes(data, &header);
  if (source.bytes == nullptr) return sizes;
  std::vector<IndexPlan> plans;
  std::vector<size_t> planned;
  for (size_t i = 0; i < indexes.size(); ++i) {
    IndexPlan plan;
    if (PlanIndexKey(indexes[i].kind, definitionForIndex, indexes[i].tag, indexes[i].secondTag,
                     source.recordSize, &plan)) {
      plans.push_back(plan);
      planned.push_back(i);
    }
  }
  const std::vector<int64_t> counts = CountEntries(source, plans);
  for (size_t p = 0; p < plans.size(); ++p) {
    sizes[planned[p]] = kDbIndexHeaderSize + counts[p] * (int64_t{plans[p].keyWidth} + 4);
  }
  return sizes;
}

}  // namespace teskar
