// The seven index builders. Each one reads the table's data file once, forms the key
// of every qualifying record, works out in memory where the one-at-a-time sorted
// insertion would have put each entry (index_order.h) and writes the index file once,
// front to back. The file is byte for byte the one that inserting the entries one by
// one into the sorted file on disk gives, equal keys included, at O(n log n).
//
// What a build refuses, leaving any index file as it was (and creating none):
//  - a data file that cannot be opened, whose header cannot be read, whose record
//    size is 0 or less, or that counts records of which not one fits in the file;
//  - a definition file that cannot be opened, a named field that it lacks, a key
//    field of width 0, a field that does not lie inside the record, pair fields that
//    are not both of type 'C' or whose widths add up to more than 256;
//  - an existing index file whose header cannot be read, whose key width or item size
//    differs from the key the builder forms, or that holds fewer entries than its
//    header counts.
// A data file holding fewer whole records than its header counts is indexed as far
// as it goes: the missing records get no entry (the running count still reads
// "i of <header count>").

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/little_endian.h"
#include "foundation/report.h"
#include "foundation/uninitialized.h"
#include "navdb/db_index_header.h"
#include "navdb/dex_importer.h"
#include "navdb/entry_writer.h"
#include "navdb/geo_position.h"
#include "navdb/global_grid.h"
#include "navdb/index_order.h"
#include "navdb/pending_build.h"
#include "navdb/record_blocks.h"
#include "platform/files.h"
#include "platform/stream_io.h"

namespace {

// Fixed record offsets of the navaid and ILS filters (not described by the tables'
// definitions): the navaid kind bits, and the ILS kind whose value 64 marks the
// installations of the local index.
constexpr int kNavaidFlagsOffset = 89;
constexpr uint8_t kVorBit = 0x01;
constexpr uint8_t kNdbBit = 0x08;
constexpr int kIlsKindOffset = 74;
constexpr int32_t kIlsLocalKind = 64;

constexpr int kGridKeyWidth = 7;  // "%03d%03d" and its zero byte
constexpr char kGridKeyTag[] = "ltln";
constexpr int kPairKeyLimit = 256;  // the joined texts of a pair index fit 256 bytes
constexpr size_t kStreamBlock = platform::kStreamPiece;

enum class KeyShape { kField, kPair, kGrid, kFallback };
enum class Filter { kNone, kVor, kNdb, kIlsLocal };

// Everything a build needs to know about its key, resolved from the definition.
struct IndexPlan {
  KeyShape shape = KeyShape::kField;
  Filter filter = Filter::kNone;
  int32_t offset = 0;  // the field; the first pair field; the latitude
  int32_t width = 0;
  int32_t secondOffset = 0;  // the second pair field; the fallback field; the longitude
  int32_t secondWidth = 0;
  bool hasFallback = false;
  int32_t keyWidth = 0;
  DbTag keyTag;
  char keyType = 0;
};

// The data file and what its header says, once a build has checked both.
struct DataSource {
  FILE* file = nullptr;
  int32_t recordSize = 0;
  int32_t headerCount = 0;
  int64_t records = 0;  // whole records present, at most the header's count
};

double GetF64(const uint8_t* p) {
  double value;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(&value, p, sizeof value);  // the file's byte order already
#else
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  memcpy(&value, &bits, sizeof value);
#endif
  return value;
}

int32_t Now() { return static_cast<int32_t>(time(nullptr)); }

// The definition beside a data file: its extension (from the last '.' of the file
// name) replaced by ".DBT", or ".DBT" appended when the name has none.
std::string DefinitionPath(const char* dataPath) {
  std::string path(dataPath);
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + ".DBT";
}

// Opens the data file, reads its header into `header` and the definition beside it
// into `definition` (cleared first). Returns the source with its file open, or one
// without a file when the build must not go on. A data file or definition that is
// there but cannot be opened, unlike a missing one, sets `*writeFailed`.
DataSource OpenData(const char* dataPath, DbFileHeader* header, DbDefinition* definition,
                    bool* writeFailed) {
  DataSource source;
  FILE* data = platform::OpenFile(dataPath, "rb");
  platform::MakeUnbuffered(data);
  if (data == nullptr) {
    if (platform::FileSize(dataPath) >= 0) *writeFailed = true;
    return source;
  }
  uint8_t bytes[kDbFileHeaderSize];
  if (fread(bytes, 1, sizeof bytes, data) != sizeof bytes) {
    platform::CloseFile(data);
    return source;
  }
  *header = DbFileHeader::Decode(bytes);
  const std::string definitionPath = DefinitionPath(dataPath);
  FILE* text = platform::OpenFile(definitionPath.c_str(), "rt");
  if (text == nullptr) {
    platform::CloseFile(data);
    if (platform::FileSize(definitionPath.c_str()) >= 0) *writeFailed = true;
    return source;
  }
  // Cleared so that slots the file does not reach cannot hold another table's fields.
  *definition = DbDefinition();
  ReadDefinitionForIndex(text, definition);
  platform::CloseFile(text);

  // A record size no record of which fits in the file marks a damaged header, unless
  // the table is empty; nothing is ever allocated from it.
  const int64_t fileSize = platform::FileSize(dataPath);
  const int64_t present = header->itemSize > 0 && fileSize >= kDbFileHeaderSize
                              ? (fileSize - kDbFileHeaderSize) / header->itemSize
                              : 0;
  if (header->itemSize <= 0 || (header->count > 0 && present == 0)) {
    platform::CloseFile(data);
    return source;
  }
  source.file = data;
  source.recordSize = header->itemSize;
  source.headerCount = header->count;
  source.records = header->count < present ? header->count : present;
  if (source.records < 0) source.records = 0;
  return source;
}

// The last slot among the declared fields whose tag is `tag`, or null.
const DbField* FindField(const DbDefinition& definition, const char* tag) {
  if (tag == nullptr) return nullptr;
  const DbTag wanted(tag);
  const int count = definition.count < kMaxFields ? definition.count : kMaxFields;
  const DbField* found = nullptr;
  for (int i = 0; i < count; ++i) {
    if (definition.fields[i].tag == wanted) found = &definition.fields[i];
  }
  return found;
}

bool FitsRecord(int64_t offset, int64_t width, int32_t recordSize) {
  return offset >= 0 && width >= 0 && offset + width <= recordSize;
}

template <Filter kFilter>
bool Qualifies(const uint8_t* record, int32_t recordSize) {
  if constexpr (kFilter == Filter::kVor) {
    return recordSize > kNavaidFlagsOffset && (record[kNavaidFlagsOffset] & kVorBit) != 0;
  } else if constexpr (kFilter == Filter::kNdb) {
    return recordSize > kNavaidFlagsOffset && (record[kNavaidFlagsOffset] & kNdbBit) != 0;
  } else if constexpr (kFilter == Filter::kIlsLocal) {
    return recordSize >= kIlsKindOffset + 4 && LoadI32(record + kIlsKindOffset) == kIlsLocalKind;
  } else {
    return true;
  }
}

// A text of more than two characters starts at `offset`: its first three bytes lie in
// the record and none of them is the terminating zero.
bool LongerThanTwo(const uint8_t* record, int32_t recordSize, int32_t offset) {
  return int64_t{offset} + 3 <= recordSize && record[offset] != 0 && record[offset + 1] != 0 &&
         record[offset + 2] != 0;
}

size_t TextLength(const uint8_t* text, int32_t width) {
  const void* end = memchr(text, 0, static_cast<size_t>(width));
  return end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - text)
                        : static_cast<size_t>(width);
}

void PutThreeDigits(uint8_t* out, int value) {
  out[0] = static_cast<uint8_t>('0' + value / 100);
  out[1] = static_cast<uint8_t>('0' + value / 10 % 10);
  out[2] = static_cast<uint8_t>('0' + value % 10);
}

// Forms the key of `record` into `key` (plan.keyWidth bytes); false when the record
// gets no entry. A grid key also leaves its cell and band as one number in `*code`
// (cell x 256 + band), which orders as the key's digits do. One instance per kind of
// key, so that the loop over the records carries no decisions about the kind.
template <KeyShape kShape, Filter kFilter>
bool FormKey(const IndexPlan& plan, const GlobalGrid& grid, const uint8_t* record,
             int32_t recordSize, uint8_t* key, [[maybe_unused]] uint16_t* code,
             [[maybe_unused]] int* bandCache) {
  if (!Qualifies<kFilter>(record, recordSize)) return false;
  if constexpr (kShape == KeyShape::kField) {
    if (record[plan.offset] == 0) return false;  // an empty text
    memcpy(key, record + plan.offset, static_cast<size_t>(plan.keyWidth));
    return true;
  } else if constexpr (kShape == KeyShape::kPair) {
    // Each text ends at its zero byte or at the end of its field.
    if (plan.keyWidth == 0) return true;  // two empty fields: a key of no bytes
    const size_t first = TextLength(record + plan.offset, plan.width);
    const size_t second = TextLength(record + plan.secondOffset, plan.secondWidth);
    memset(key, 0, static_cast<size_t>(plan.keyWidth));
    memcpy(key, record + plan.offset, first);
    memcpy(key + first, record + plan.secondOffset, second);
    return true;
  } else if constexpr (kShape == KeyShape::kGrid) {
    const GeoPosition position(GetF64(record + plan.offset), GetF64(record + plan.secondOffset));
    const int cell = GlobalGrid::LongitudeCell(position.longitude);
    const int band = grid.LatitudeBandFor(position.latitude, bandCache);
    PutThreeDigits(key, cell);
    PutThreeDigits(key + 3, band);
    key[6] = 0;
    *code = static_cast<uint16_t>(cell << 8 | band);
    return true;
  } else {
    int32_t from;
    if (LongerThanTwo(record, recordSize, plan.offset)) {
      from = plan.offset;
    } else if (plan.hasFallback && LongerThanTwo(record, recordSize, plan.secondOffset)) {
      from = plan.secondOffset;
    } else {
      return false;
    }
    // The key is as wide as the wider field; what would lie past the record's end
    // reads as zero bytes.
    const int64_t inside = recordSize - int64_t{from};
    const size_t taken = static_cast<size_t>(inside < plan.keyWidth ? inside : plan.keyWidth);
    memcpy(key, record + from, taken);
    memset(key + taken, 0, static_cast<size_t>(plan.keyWidth) - taken);
    return true;
  }
}

// Opens the index file for update, creating it with an empty header when it does
// not exist. Fills `header` and returns the open file, or null (file left as it was)
// when it cannot be used for this key.
FILE* OpenIndex(const char* indexPath, const IndexPlan& plan, DbIndexHeader* header) {
  FILE* index = platform::OpenFile(indexPath, "r+b");
  if (index == nullptr) {
    FILE* created = platform::OpenFile(indexPath, "wb");
    if (created == nullptr) return nullptr;
    uint8_t bytes[kDbIndexHeaderSize] = {};
    DbIndexHeader::ForNewIndex(plan.keyTag, plan.keyType, plan.keyWidth, Now()).Encode(bytes);
    const bool written = platform::WriteFile(created, bytes, sizeof bytes);
    if (!platform::CloseFile(created) || !written) return nullptr;
    index = platform::OpenFile(indexPath, "r+b");
    if (index == nullptr) return nullptr;
  }
  platform::MakeUnbuffered(index);
  uint8_t bytes[kDbIndexHeaderSize];
  if (fread(bytes, 1, sizeof bytes, index) != sizeof bytes) {
    platform::CloseFile(index);
    return nullptr;
  }
  *header = DbIndexHeader::Decode(bytes);
  const int64_t itemSize = int64_t{plan.keyWidth} + 4;
  const int64_t size = platform::FileSize(indexPath);
  if (header->keyWidth != plan.keyWidth || header->file.itemSize != itemSize ||
      header->file.count < 0 || kDbIndexHeaderSize + header->file.count * itemSize > size) {
    platform::CloseFile(index);
    return nullptr;
  }
  return index;
}

// The entries of a build: keys back to back and the record positions beside them;
// for a grid index built afresh, each key's cell and band as one number too.
struct Entries {
  int keyWidth = 0;
  uint32_t count = 0;
  UninitializedVector<uint8_t> keys;  // every byte of each key is written as it is formed
  std::vector<int32_t> positions;
  UninitializedVector<uint16_t> codes;

  uint8_t* KeyAt(uint32_t n) { return keys.data() + size_t{n} * static_cast<size_t>(keyWidth); }
};

// Appends the `count` entries stored in the index file after its header.
bool ReadExistingEntries(FILE* index, int32_t count, Entries* entries) {
  const size_t itemSize = static_cast<size_t>(entries->keyWidth) + 4;
  if (!platform::SeekTo(index, kDbIndexHeaderSize)) return false;
  std::vector<uint8_t> block(kStreamBlock / itemSize > 0 ? kStreamBlock / itemSize * itemSize
                                                         : itemSize);
  int64_t left = count;
  while (left > 0) {
    const size_t items = static_cast<size_t>(
        left < static_cast<int64_t>(block.size() / itemSize) ? left : block.size() / itemSize);
    if (fread(block.data(), itemSize, items, index) != items) return false;
    for (size_t k = 0; k < items; ++k) {
      const uint8_t* entry = block.data() + k * itemSize;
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

// What reading the records leaves besides the entries.
struct RecordsRead {
  int64_t records = 0;  // records read, so that their running counts can be reported
  int bandCache = -1;   // the band the last grid lookup left, or -1 for none
};

// Reads every record present and appends the key of each qualifying record. Blocks
// may be formed side by side: block b's entries are formed compacted from entry
// (first entry + b x records per block), and the blocks are closed up afterwards,
// which moves nothing unless some record did not qualify.
template <KeyShape kShape, Filter kFilter>
RecordsRead ReadRecordsAs(const DataSource& source, const IndexPlan& plan, Entries* entries) {
  RecordsRead read;
  if (source.records == 0) return read;
  const GlobalGrid& grid = TheGlobalGrid();
  const size_t recordSize = static_cast<size_t>(source.recordSize);
  const size_t perBlock = kStreamBlock / recordSize > 0 ? kStreamBlock / recordSize : 1;
  const uint32_t base = entries->count;  // after the index file's own entries
  const int64_t blocks =
      (source.records + static_cast<int64_t>(perBlock) - 1) / static_cast<int64_t>(perBlock);
  std::vector<uint32_t> formed(static_cast<size_t>(blocks), 0);
  // The band cache each block's lookups leave, -1 where none set it: the last of
  // them is what reading in one go leaves.
  std::vector<int> bandCaches(static_cast<size_t>(blocks), -1);
  const bool numbered = !entries->codes.empty();
  const int64_t records = ReadRecordBlocks(
      source.file, kDbFileHeaderSize, source.records, recordSize, perBlock,
      [&](const uint8_t* block, size_t count, int64_t b, int64_t first) {
        uint32_t at = base + static_cast<uint32_t>(first);
        int* bandCache = &bandCaches[static_cast<size_t>(b)];
        for (size_t k = 0; k < count; ++k) {
          const uint8_t* record = block + k * recordSize;
          uint16_t code = 0;
          if (FormKey<kShape, kFilter>(plan, grid, record, source.recordSize, entries->KeyAt(at),
                                       &code, bandCache)) {
            if constexpr (kShape == KeyShape::kGrid) {
              if (numbered) entries->codes[at] = code;
            }
            const uint32_t i = static_cast<uint32_t>(first) + static_cast<uint32_t>(k);
            entries->positions[at] = static_cast<int32_t>(static_cast<uint32_t>(kDbFileHeaderSize) +
                                                          i * static_cast<uint32_t>(recordSize));
            ++at;
          }
        }
        formed[static_cast<size_t>(b)] = at - (base + static_cast<uint32_t>(first));
      });
  const size_t width = static_cast<size_t>(entries->keyWidth);
  uint32_t count = base;
  const int64_t blocksRead =
      (records + static_cast<int64_t>(perBlock) - 1) / static_cast<int64_t>(perBlock);
  for (int64_t b = 0; b < blocksRead; ++b) {
    const uint32_t from = base + static_cast<uint32_t>(b) * static_cast<uint32_t>(perBlock);
    const uint32_t n = formed[static_cast<size_t>(b)];
    if (from != count && n > 0) {
      memmove(entries->KeyAt(count), entries->KeyAt(from), n * width);
      memmove(&entries->positions[count], &entries->positions[from], n * sizeof(int32_t));
      if (numbered) memmove(&entries->codes[count], &entries->codes[from], n * sizeof(uint16_t));
    }
    count += n;
    if (bandCaches[static_cast<size_t>(b)] >= 0)
      read.bandCache = bandCaches[static_cast<size_t>(b)];
  }
  entries->count = count;
  read.records = records;
  return read;
}

RecordsRead ReadRecords(const DataSource& source, const IndexPlan& plan, Entries* entries) {
  switch (plan.shape) {
    case KeyShape::kField:
      if (plan.filter == Filter::kVor)
        return ReadRecordsAs<KeyShape::kField, Filter::kVor>(source, plan, entries);
      if (plan.filter == Filter::kNdb)
        return ReadRecordsAs<KeyShape::kField, Filter::kNdb>(source, plan, entries);
      return ReadRecordsAs<KeyShape::kField, Filter::kNone>(source, plan, entries);
    case KeyShape::kPair:
      return ReadRecordsAs<KeyShape::kPair, Filter::kNone>(source, plan, entries);
    case KeyShape::kGrid:
      if (plan.filter == Filter::kIlsLocal) {
        return ReadRecordsAs<KeyShape::kGrid, Filter::kIlsLocal>(source, plan, entries);
      }
      return ReadRecordsAs<KeyShape::kGrid, Filter::kNone>(source, plan, entries);
    case KeyShape::kFallback:
      return ReadRecordsAs<KeyShape::kFallback, Filter::kNone>(source, plan, entries);
  }
  return RecordsRead();
}

// Writes the entries as laid out after the header, then the header with the new
// count and time. After a failed write the header on disk stays as it was.
bool WriteIndex(FILE* index, DbIndexHeader header, const Entries& entries,
                const IndexLayout& layout) {
  if (!platform::SeekTo(index, kDbIndexHeaderSize) ||
      !WriteEntries(index, entries.keys.data(), entries.keyWidth, layout, kStreamBlock)) {
    return false;
  }
  header.file.count = static_cast<int32_t>(layout.payload.size());
  header.file.modified = Now();
  uint8_t bytes[kDbIndexHeaderSize];
  header.Encode(bytes);
  return platform::SeekTo(index, 0) && platform::WriteFile(index, bytes, sizeof bytes);
}

// The plan of a key taken from one field, as the field index and the navaid
// indexes take it; false when the field is missing, empty or outside the record.
bool PlanFieldKey(const DbDefinition& definition, const char* tag, int32_t recordSize,
                  IndexPlan* plan) {
  const DbField* field = FindField(definition, tag);
  if (field == nullptr || field->width <= 0 ||
      !FitsRecord(field->offset, field->width, recordSize)) {
    return false;
  }
  plan->shape = KeyShape::kField;
  plan->offset = field->offset;
  plan->width = field->width;
  plan->keyWidth = field->width;
  plan->keyTag = DbTag(tag);
  plan->keyType = field->type;
  return true;
}

// The plan of a grid key; false when a position field is missing or its 8-byte
// value does not lie inside the record.
bool PlanGridKey(const DbDefinition& definition, const char* latitudeTag, const char* longitudeTag,
                 int32_t recordSize, IndexPlan* plan) {
  const DbField* latitude = FindField(definition, latitudeTag);
  const DbField* longitude = FindField(definition, longitudeTag);
  if (latitude == nullptr || longitude == nullptr || !FitsRecord(latitude->offset, 8, recordSize) ||
      !FitsRecord(longitude->offset, 8, recordSize)) {
    return false;
  }
  plan->shape = KeyShape::kGrid;
  plan->offset = latitude->offset;
  plan->secondOffset = longitude->offset;
  plan->keyWidth = kGridKeyWidth;
  plan->keyTag = DbTag(kGridKeyTag);
  plan->keyType = 'C';
  return true;
}

// The plan of a key joining two text fields; false when either is missing, not of
// type 'C', outside the record, or the two are wider than a joined key may be.
bool PlanPairKey(const DbDefinition& definition, const char* tag, const char* secondTag,
                 int32_t recordSize, IndexPlan* plan) {
  const DbField* first = FindField(definition, tag);
  const DbField* second = FindField(definition, secondTag);
  if (first == nullptr || second == nullptr || first->type != 'C' || second->type != 'C' ||
      !FitsRecord(first->offset, first->width, recordSize) ||
      !FitsRecord(second->offset, second->width, recordSize) ||
      int64_t{first->width} + second->width > kPairKeyLimit) {
    return false;
  }
  plan->shape = KeyShape::kPair;
  plan->offset = first->offset;
  plan->width = first->width;
  plan->secondOffset = second->offset;
  plan->secondWidth = second->width;
  plan->keyWidth = first->width + second->width;
  plan->keyTag = DbTag(tag);
  plan->keyType = 'C';
  return true;
}

// The plan of a key from a field or, for records whose field holds two characters or
// fewer, from the fallback field (none when `fallbackTag` is null or empty); false
// when a named field is missing or outside the record, or the key has no width.
bool PlanFallbackKey(const DbDefinition& definition, const char* tag, const char* fallbackTag,
                     int32_t recordSize, IndexPlan* plan) {
  const bool hasFallback = fallbackTag != nullptr && fallbackTag[0] != '\0';
  const DbField* first = FindField(definition, tag);
  const DbField* fallback = hasFallback ? FindField(definition, fallbackTag) : nullptr;
  if (first == nullptr || !FitsRecord(first->offset, first->width, recordSize) ||
      (hasFallback &&
       (fallback == nullptr || !FitsRecord(fallback->offset, fallback->width, recordSize)))) {
    return false;
  }
  plan->shape = KeyShape::kFallback;
  plan->offset = first->offset;
  plan->width = first->width;
  plan->hasFallback = hasFallback;
  plan->keyWidth = first->width;
  if (hasFallback) {
    plan->secondOffset = fallback->offset;
    plan->secondWidth = fallback->width;
    if (fallback->width > plan->keyWidth) plan->keyWidth = fallback->width;
  }
  plan->keyTag = DbTag(tag);
  plan->keyType = first->type;
  return plan->keyWidth > 0;
}

}  // namespace

// Everything a build holds between its steps.
struct PendingBuild::State {
  DataSource source;  // its file stays open until Finish
  bool usable = false;
  IndexPlan plan;
  FILE* index = nullptr;
  DbIndexHeader header;
  bool failed = false;  // the index file could not be opened, created or read
  Entries entries;
  uint32_t existing = 0;
  RecordsRead read;
  IndexLayout layout;
  bool computed = false;

  State(DataSource dataSource, bool planUsable, const IndexPlan& keyPlan)
      : source(dataSource), usable(planUsable), plan(keyPlan) {}

  // The first step: the index file opened (created when missing) and its entries
  // read, when the plan is usable.
  void OpenIndexFile(const char* indexPath) {
    if (!usable) return;
    DbIndexHeader found;
    index = OpenIndex(indexPath, plan, &found);
    if (index == nullptr) {
      failed = true;
      return;
    }
    header = found;
    entries.keyWidth = plan.keyWidth;
    const size_t count = static_cast<size_t>(header.file.count);
    entries.keys.resize(count * static_cast<size_t>(plan.keyWidth));
    entries.positions.resize(count);
    if (!ReadExistingEntries(index, header.file.count, &entries)) {
      platform::CloseFile(index);
      index = nullptr;
      failed = true;
      return;
    }
    existing = entries.count;
  }

  void CloseAll() {
    if (index != nullptr) platform::CloseFile(index);
    index = nullptr;
    if (source.file != nullptr) platform::CloseFile(source.file);
    source.file = nullptr;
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

void PendingBuild::Compute() {
  if (!HasWork() || state_->computed) return;
  State& s = *state_;
  s.computed = true;
  const size_t capacity = static_cast<size_t>(s.existing) + static_cast<size_t>(s.source.records);
  s.entries.keys.resize(capacity * static_cast<size_t>(s.plan.keyWidth));
  s.entries.positions.resize(capacity);
  // Grid keys are numbered as they are formed, so the layout need not sort keys;
  // entries from the file would have to be numbered from their bytes, and are rare.
  if (s.plan.shape == KeyShape::kGrid && s.existing == 0) s.entries.codes.resize(capacity);
  s.read = ReadRecords(s.source, s.plan, &s.entries);
  s.entries.positions.resize(s.entries.count);
  s.layout = LayOutIndex(s.entries.keys.data(), s.plan.keyWidth, s.existing,
                         std::move(s.entries.positions),
                         s.entries.codes.empty() ? nullptr : s.entries.codes.data());
  UninitializedVector<uint16_t>().swap(s.entries.codes);
}

bool PendingBuild::Finish() {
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
    for (int64_t i = 0; i < tried; i += 100) ReportProgress(progress.For(i));
    if (s.read.bandCache >= 0) SetLatitudeBandCache(s.read.bandCache);
    const bool written = WriteIndex(s.index, s.header, s.entries, s.layout);
    ok = platform::CloseFile(s.index) && written;
    s.index = nullptr;
  }
  s.CloseAll();
  state_.reset();
  return ok;
}

PendingBuild DexImporter::PrepareBuild(IndexKind kind, const char* dataPath, const char* indexPath,
                                       const char* tag, const char* secondTag) {
  DataSource source = OpenData(dataPath, &header_, &definition_, &writeFailed_);
  if (source.file == nullptr) return PendingBuild();
  IndexPlan plan;
  bool usable = false;
  switch (kind) {
    case IndexKind::kField:
    case IndexKind::kVor:
    case IndexKind::kNdb:
      usable = PlanFieldKey(definition_, tag, source.recordSize, &plan);
      if (kind == IndexKind::kVor) plan.filter = Filter::kVor;
      if (kind == IndexKind::kNdb) plan.filter = Filter::kNdb;
      break;
    case IndexKind::kPair:
      usable = PlanPairKey(definition_, tag, secondTag, source.recordSize, &plan);
      break;
    case IndexKind::kGrid:
    case IndexKind::kTypedGrid:
      usable = PlanGridKey(definition_, tag, secondTag, source.recordSize, &plan);
      if (kind == IndexKind::kTypedGrid) plan.filter = Filter::kIlsLocal;
      break;
    case IndexKind::kFallback:
      usable = PlanFallbackKey(definition_, tag, secondTag, source.recordSize, &plan);
      break;
  }
  auto state = std::make_unique<PendingBuild::State>(source, usable, plan);
  state->OpenIndexFile(indexPath);
  return PendingBuild(std::move(state));
}

void DexImporter::Build(IndexKind kind, const char* dataPath, const char* indexPath,
                        const char* tag, const char* secondTag) {
  PendingBuild build = PrepareBuild(kind, dataPath, indexPath, tag, secondTag);
  build.Compute();
  if (!build.Finish()) writeFailed_ = true;
}

void DexImporter::BuildFieldIndex(const char* dataPath, const char* indexPath, const char* tag) {
  Build(IndexKind::kField, dataPath, indexPath, tag, nullptr);
}

void DexImporter::BuildPairIndex(const char* dataPath, const char* indexPath, const char* tag,
                                 const char* secondTag) {
  Build(IndexKind::kPair, dataPath, indexPath, tag, secondTag);
}

void DexImporter::BuildGridIndex(const char* dataPath, const char* indexPath,
                                 const char* latitudeTag, const char* longitudeTag) {
  Build(IndexKind::kGrid, dataPath, indexPath, latitudeTag, longitudeTag);
}

void DexImporter::BuildVorFieldIndex(const char* dataPath, const char* indexPath, const char* tag) {
  Build(IndexKind::kVor, dataPath, indexPath, tag, nullptr);
}

void DexImporter::BuildNdbFieldIndex(const char* dataPath, const char* indexPath, const char* tag) {
  Build(IndexKind::kNdb, dataPath, indexPath, tag, nullptr);
}

void DexImporter::BuildFallbackFieldIndex(const char* dataPath, const char* indexPath,
                                          const char* tag, const char* fallbackTag) {
  Build(IndexKind::kFallback, dataPath, indexPath, tag, fallbackTag);
}

void DexImporter::BuildTypedGridIndex(const char* dataPath, const char* indexPath,
                                      const char* latitudeTag, const char* longitudeTag) {
  Build(IndexKind::kTypedGrid, dataPath, indexPath, latitudeTag, longitudeTag);
}
