// The keys of the seven builders. Each kind of key has its own instance of the loop
// over the records (FormKey), so that the loop carries no decisions about the kind.

#include "navdb/index_builders.h"

#include <cstring>
#include <vector>

#include "foundation/little_endian.h"
#include "navdb/db_file_header.h"
#include "navdb/db_index_header.h"
#include "navdb/geo_position.h"
#include "navdb/global_grid.h"
#include "navdb/record_pieces.h"
#include "platform/stream_io.h"
#include "platform/thread_budget.h"

namespace teskar {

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

template <RecordFilter kFilter>
bool Qualifies(const uint8_t* record, int32_t recordSize) {
  if constexpr (kFilter == RecordFilter::kVor) {
    return recordSize > kNavaidFlagsOffset && (record[kNavaidFlagsOffset] & kVorBit) != 0;
  } else if constexpr (kFilter == RecordFilter::kNdb) {
    return recordSize > kNavaidFlagsOffset && (record[kNavaidFlagsOffset] & kNdbBit) != 0;
  } else if constexpr (kFilter == RecordFilter::kIlsLocal) {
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

// Where a fallback key is taken from: the field when its text is longer than two
// characters, else the fallback field when its text is; -1 for no entry.
int32_t FallbackKeyAt(const IndexPlan& plan, const uint8_t* record, int32_t recordSize) {
  if (LongerThanTwo(record, recordSize, plan.offset)) return plan.offset;
  if (plan.hasFallback && LongerThanTwo(record, recordSize, plan.secondOffset)) {
    return plan.secondOffset;
  }
  return -1;
}

// True when `record` gets an entry in an index of this kind: it passes the filter,
// and a field key's text is not empty, a fallback key has a field to come from.
template <KeyShape kShape, RecordFilter kFilter>
bool GetsEntry(const IndexPlan& plan, const uint8_t* record, int32_t recordSize) {
  if (!Qualifies<kFilter>(record, recordSize)) return false;
  if constexpr (kShape == KeyShape::kField) {
    return record[plan.offset] != 0;  // an empty text gets none
  } else if constexpr (kShape == KeyShape::kFallback) {
    return FallbackKeyAt(plan, record, recordSize) >= 0;
  } else {
    return true;
  }
}

// The position in the data file of record `i` (from 0) of `recordSize` bytes.
inline int32_t RecordPosition(uint32_t i, size_t recordSize) {
  return static_cast<int32_t>(static_cast<uint32_t>(kDbFileHeaderSize) +
                              i * static_cast<uint32_t>(recordSize));
}

// Where a record holds its latitude and longitude.
struct GridPlace {
  int32_t latitudeOffset;
  int32_t longitudeOffset;
};

// The cell and band of `record`'s position as one number (cell x 256 + band), which
// orders as a grid key's digits do.
inline uint16_t GridCodeOf(GridPlace place, const GlobalGrid& grid, const uint8_t* record,
                           int* bandCache) {
  const GeoPosition position(GetF64(record + place.latitudeOffset),
                             GetF64(record + place.longitudeOffset));
  const int cell = GlobalGrid::NormalizedLongitudeCell(position.longitude);
  const int band = grid.LatitudeBandFor(position.latitude, bandCache);
  return static_cast<uint16_t>(cell << 8 | band);
}

// Forms the key of `record` into `key` (plan.keyWidth bytes); false when the record
// gets no entry. A grid key also leaves its cell and band as one number in `*code`
// (cell x 256 + band), which orders as the key's digits do. One instance per kind
// of key, so that the loop over the records carries no decisions about the kind.
template <KeyShape kShape, RecordFilter kFilter>
bool FormKey(const IndexPlan& plan, const GlobalGrid& grid, const uint8_t* record,
             int32_t recordSize, uint8_t* key, [[maybe_unused]] uint16_t* code,
             [[maybe_unused]] int* bandCache) {
  if (!GetsEntry<kShape, kFilter>(plan, record, recordSize)) return false;
  if constexpr (kShape == KeyShape::kField) {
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
    *code = GridCodeOf(GridPlace{plan.offset, plan.secondOffset}, grid, record, bandCache);
    FormGridKeyOf(*code, key);
    return true;
  } else {
    const int32_t from = FallbackKeyAt(plan, record, recordSize);
    if (from < 0) return false;
    // The key is as wide as the wider field; what would lie past the record's end
    // reads as zero bytes.
    const int64_t inside = recordSize - int64_t{from};
    const size_t taken = static_cast<size_t>(inside < plan.keyWidth ? inside : plan.keyWidth);
    memcpy(key, record + from, taken);
    memset(key + taken, 0, static_cast<size_t>(plan.keyWidth) - taken);
    return true;
  }
}

// Forms the field keys of the `count` records of a piece (its first record is record
// `first`) from entry `at` on and returns the entry after the last one formed. Each
// key is copied as kWide bytes, a size known here, instead of a call to copy a width
// known only at run time: what lies past the key is overwritten by the next key, or
// left in room past the piece's entries. The piece's last record is copied to the
// key's width alone, so that nothing is written past the piece's room (another
// thread's) nor read past its records. `*ascending` is left true when every key
// formed sorts after the one formed before it: the keys of a table kept in their
// order, each key its own group, need no layout beyond that.
// REQUIRES: plan.keyWidth <= kWide <= 2 x plan.keyWidth.
template <size_t kWide, RecordFilter kFilter>
uint32_t FormFieldKeysInWords(const IndexPlan& plan, const uint8_t* piece, size_t count,
                              int32_t recordSize, uint32_t first, uint32_t at,
                              IndexEntries* entries, bool* ascending) {
  const size_t width = static_cast<size_t>(plan.keyWidth);
  const size_t size = static_cast<size_t>(recordSize);
  uint8_t* key = entries->KeyAt(at);
  int32_t* positions = entries->positions.data();
  uint32_t position = static_cast<uint32_t>(RecordPosition(first, size));
  const uint8_t* record = piece;
  // The keys are compared where they lie in the piece, which the reads have in the
  // cache; once two are out of order the comparisons stop.
  const uint8_t* before = nullptr;
  bool inOrder = true;
  for (size_t k = 0; k + 1 < count; ++k, record += size, position += static_cast<uint32_t>(size)) {
    if (!GetsEntry<KeyShape::kField, kFilter>(plan, record, recordSize)) continue;
    const uint8_t* field = record + plan.offset;
    memcpy(key, field, kWide);
    key += width;
    positions[at++] = static_cast<int32_t>(position);
    if (inOrder) {
      inOrder = before == nullptr || CompareIndexKeys(before, field, static_cast<int>(width)) < 0;
      before = field;
    }
  }
  if (count > 0 && GetsEntry<KeyShape::kField, kFilter>(plan, record, recordSize)) {
    const uint8_t* field = record + plan.offset;
    memcpy(key, field, width);
    positions[at++] = static_cast<int32_t>(position);
    inOrder = inOrder &&
              (before == nullptr || CompareIndexKeys(before, field, static_cast<int>(width)) < 0);
  }
  *ascending = inOrder;
  return at;
}

// Reads every record present and appends the key of each qualifying record. Pieces
// may be formed in parallel: piece b's entries are formed compacted from entry
// (first entry + b x records per piece), and the pieces are closed up afterwards,
// which moves nothing unless some record did not qualify.
template <KeyShape kShape, RecordFilter kFilter>
RecordsRead ReadRecordsAs(const DataSource& source, const IndexPlan& plan, IndexEntries* entries) {
  RecordsRead read;
  if (source.records == 0) return read;
  const GlobalGrid& grid = TheGlobalGrid();
  const size_t recordSize = static_cast<size_t>(source.recordSize);
  const size_t perPiece =
      platform::kStreamPiece / recordSize > 0 ? platform::kStreamPiece / recordSize : 1;
  const uint32_t base = entries->count;  // after the index file's own entries
  const int64_t pieces =
      (source.records + static_cast<int64_t>(perPiece) - 1) / static_cast<int64_t>(perPiece);
  std::vector<uint32_t> formed(static_cast<size_t>(pieces), 0);
  // The band cache each piece's lookups leave, -1 where none set it: the last of
  // them is what reading in one go leaves.
  std::vector<int> bandCaches(static_cast<size_t>(pieces), -1);
  // Whether each piece's keys stood in ascending order, distinct (field keys copied
  // in words alone are compared).
  std::vector<uint8_t> ascending(static_cast<size_t>(pieces), 0);
  const bool numbered = !entries->codes.empty();
  const bool trimmed = kShape == KeyShape::kField && entries->trimmed;
  const RecordPieceFunction form = [&](const uint8_t* piece, size_t count, int64_t b,
                                       int64_t first) {
    uint32_t at = base + static_cast<uint32_t>(first);
    int* bandCache = &bandCaches[static_cast<size_t>(b)];
    if (trimmed) {
      // The piece stores its keys from where its first key would stand in full.
      const size_t width = static_cast<size_t>(plan.keyWidth);
      uint32_t stored = static_cast<uint32_t>(static_cast<size_t>(first) * width);
      for (size_t k = 0; k < count; ++k) {
        const uint8_t* record = piece + k * recordSize;
        if (!GetsEntry<kShape, kFilter>(plan, record, source.recordSize)) continue;
        const uint8_t* key = record + plan.offset;
        const size_t length = StoredLength(key, width);
        memcpy(entries->keys.data() + stored, key, length);
        entries->keyStart[at] = stored;
        entries->keyLength[at] = static_cast<uint8_t>(length);
        stored += static_cast<uint32_t>(length);
        entries->positions[at] =
            RecordPosition(static_cast<uint32_t>(first) + static_cast<uint32_t>(k), recordSize);
        ++at;
      }
      formed[static_cast<size_t>(b)] = at - (base + static_cast<uint32_t>(first));
      return;
    }
    if constexpr (kShape == KeyShape::kGrid) {
      if (numbered) {
        // Numbered grid entries keep their cell and band alone; the keys are formed
        // only for the groups, from their numbers. The loop keeps what it reads in
        // locals, as nothing it stores can change them.
        const GridPlace place{plan.offset, plan.secondOffset};
        uint16_t* codes = entries->codes.data();
        int32_t* positions = entries->positions.data();
        int band = *bandCache;
        for (size_t k = 0; k < count; ++k) {
          const uint8_t* record = piece + k * recordSize;
          if (!Qualifies<kFilter>(record, source.recordSize)) continue;
          codes[at] = GridCodeOf(place, grid, record, &band);
          positions[at] =
              RecordPosition(static_cast<uint32_t>(first) + static_cast<uint32_t>(k), recordSize);
          ++at;
        }
        *bandCache = band;
        formed[static_cast<size_t>(b)] = at - (base + static_cast<uint32_t>(first));
        return;
      }
    }
    if constexpr (kShape == KeyShape::kField) {
      // Keys of 4 to 16 bytes, such as names and idents, are copied in words.
      const int32_t width = plan.keyWidth;
      if (width >= 4 && width <= 16) {
        const uint32_t from = static_cast<uint32_t>(first);
        bool inOrder = false;
        at = width >= 8 ? FormFieldKeysInWords<16, kFilter>(plan, piece, count, source.recordSize,
                                                            from, at, entries, &inOrder)
                        : FormFieldKeysInWords<8, kFilter>(plan, piece, count, source.recordSize,
                                                           from, at, entries, &inOrder);
        ascending[static_cast<size_t>(b)] = inOrder ? 1 : 0;
        formed[static_cast<size_t>(b)] = at - (base + static_cast<uint32_t>(first));
        return;
      }
    }
    for (size_t k = 0; k < count; ++k) {
      const uint8_t* record = piece + k * recordSize;
      uint16_t code = 0;
      uint8_t* key = entries->KeyAt(at);
      if (FormKey<kShape, kFilter>(plan, grid, record, source.recordSize, key, &code, bandCache)) {
        entries->positions[at] =
            RecordPosition(static_cast<uint32_t>(first) + static_cast<uint32_t>(k), recordSize);
        ++at;
      }
    }
    formed[static_cast<size_t>(b)] = at - (base + static_cast<uint32_t>(first));
  };
  const int64_t records = source.shared != nullptr
                              ? source.shared->Read(*source.bytes, kDbFileHeaderSize,
                                                    source.records, recordSize, perPiece, form)
                              : ReadRecordPieces(*source.bytes, kDbFileHeaderSize, source.records,
                                                 recordSize, perPiece, form, source.readThreads);
  const size_t width = static_cast<size_t>(entries->keyWidth);
  uint32_t count = base;
  // Keys in order within every piece, and from each piece to the next, are in order
  // throughout; the entries of an existing index are not compared.
  bool inOrder = base == 0 && kShape == KeyShape::kField && !trimmed;
  const int64_t piecesRead =
      (records + static_cast<int64_t>(perPiece) - 1) / static_cast<int64_t>(perPiece);
  for (int64_t b = 0; b < piecesRead; ++b) {
    const uint32_t from = base + static_cast<uint32_t>(b) * static_cast<uint32_t>(perPiece);
    const uint32_t n = formed[static_cast<size_t>(b)];
    if (from != count && n > 0) {
      if (trimmed) {
        memmove(&entries->keyStart[count], &entries->keyStart[from], n * sizeof(uint32_t));
        memmove(&entries->keyLength[count], &entries->keyLength[from], n);
      } else if (!(kShape == KeyShape::kGrid && numbered)) {
        memmove(entries->KeyAt(count), entries->KeyAt(from), n * width);
      }
      memmove(&entries->positions[count], &entries->positions[from], n * sizeof(int32_t));
      if (numbered) memmove(&entries->codes[count], &entries->codes[from], n * sizeof(uint16_t));
    }
    if (inOrder && n > 0) {
      inOrder = ascending[static_cast<size_t>(b)] != 0 &&
                (count == 0 || CompareIndexKeys(entries->KeyAt(count - 1), entries->KeyAt(count),
                                                static_cast<int>(width)) < 0);
    }
    count += n;
    if (bandCaches[static_cast<size_t>(b)] >= 0)
      read.bandCache = bandCaches[static_cast<size_t>(b)];
  }
  entries->count = count;
  read.records = records;
  read.strictlyAscending = inOrder;
  return read;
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
// fewer, from the fallback field (none when `fallbackTag` is null or empty). False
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

bool PlanIndexKey(IndexKind kind, const DbDefinition& definition, const char* tag,
                  const char* secondTag, int32_t recordSize, IndexPlan* plan) {
  switch (kind) {
    case IndexKind::kField:
      return PlanFieldKey(definition, tag, recordSize, plan);
    case IndexKind::kVor:
      plan->filter = RecordFilter::kVor;
      return PlanFieldKey(definition, tag, recordSize, plan);
    case IndexKind::kNdb:
      plan->filter = RecordFilter::kNdb;
      return PlanFieldKey(definition, tag, recordSize, plan);
    case IndexKind::kPair:
      return PlanPairKey(definition, tag, secondTag, recordSize, plan);
    case IndexKind::kGrid:
      return PlanGridKey(definition, tag, secondTag, recordSize, plan);
    case IndexKind::kTypedGrid:
      plan->filter = RecordFilter::kIlsLocal;
      return PlanGridKey(definition, tag, secondTag, recordSize, plan);
    case IndexKind::kFallback:
      return PlanFallbackKey(definition, tag, secondTag, recordSize, plan);
  }
  return false;
}

RecordsRead ReadRecords(const DataSource& source, const IndexPlan& plan, IndexEntries* entries) {
  switch (plan.shape) {
    case KeyShape::kField:
      if (plan.filter == RecordFilter::kVor)
        return ReadRecordsAs<KeyShape::kField, RecordFilter::kVor>(source, plan, entries);
      if (plan.filter == RecordFilter::kNdb)
        return ReadRecordsAs<KeyShape::kField, RecordFilter::kNdb>(source, plan, entries);
      return ReadRecordsAs<KeyShape::kField, RecordFilter::kNone>(source, plan, entries);
    case KeyShape::kPair:
      return ReadRecordsAs<KeyShape::kPair, RecordFilter::kNone>(source, plan, entries);
    case KeyShape::kGrid:
      if (plan.filter == RecordFilter::kIlsLocal) {
        return ReadRecordsAs<KeyShape::kGrid, RecordFilter::kIlsLocal>(source, plan, entries);
      }
      return ReadRecordsAs<KeyShape::kGrid, RecordFilter::kNone>(source, plan, entries);
    case KeyShape::kFallback:
      return ReadRecordsAs<KeyShape::kFallback, RecordFilter::kNone>(source, plan, entries);
  }
  return RecordsRead();
}

namespace {

// The entries of `count` records back to back at `records` in an index of this
// kind.
template <KeyShape kShape, RecordFilter kFilter>
int64_t CountIn(const IndexPlan& plan, const uint8_t* records, size_t count, int32_t recordSize) {
  int64_t n = 0;
  for (size_t k = 0; k < count; ++k) {
    n += GetsEntry<kShape, kFilter>(plan, records + k * static_cast<size_t>(recordSize), recordSize)
             ? 1
             : 0;
  }
  return n;
}

int64_t CountPiece(const IndexPlan& plan, const uint8_t* records, size_t count,
                   int32_t recordSize) {
  switch (plan.shape) {
    case KeyShape::kField:
      if (plan.filter == RecordFilter::kVor)
        return CountIn<KeyShape::kField, RecordFilter::kVor>(plan, records, count, recordSize);
      if (plan.filter == RecordFilter::kNdb)
        return CountIn<KeyShape::kField, RecordFilter::kNdb>(plan, records, count, recordSize);
      return CountIn<KeyShape::kField, RecordFilter::kNone>(plan, records, count, recordSize);
    case KeyShape::kGrid:
      if (plan.filter == RecordFilter::kIlsLocal) {
        return CountIn<KeyShape::kGrid, RecordFilter::kIlsLocal>(plan, records, count, recordSize);
      }
      return static_cast<int64_t>(count);
    case KeyShape::kPair:
      return static_cast<int64_t>(count);
    case KeyShape::kFallback:
      return CountIn<KeyShape::kFallback, RecordFilter::kNone>(plan, records, count, recordSize);
  }
  return 0;
}

// True when every record gets an entry, whatever it holds.
bool EveryRecordCounts(const IndexPlan& plan) {
  return plan.filter == RecordFilter::kNone &&
         (plan.shape == KeyShape::kGrid || plan.shape == KeyShape::kPair);
}

}  // namespace

int64_t CountEntriesIn(const IndexPlan& plan, const uint8_t* records, size_t count,
                       int32_t recordSize) {
  return EveryRecordCounts(plan) ? static_cast<int64_t>(count)
                                 : CountPiece(plan, records, count, recordSize);
}

std::vector<int64_t> CountEntries(const DataSource& source, const std::vector<IndexPlan>& plans) {
  std::vector<int64_t> counts(plans.size(), 0);
  if (source.records == 0) return counts;
  bool read = false;
  for (const IndexPlan& plan : plans) read = read || !EveryRecordCounts(plan);
  if (!read) {
    for (int64_t& c : counts) c = source.records;
    return counts;
  }
  const size_t recordSize = static_cast<size_t>(source.recordSize);
  const size_t perPiece =
      platform::kStreamPiece / recordSize > 0 ? platform::kStreamPiece / recordSize : 1;
  const int64_t pieces =
      (source.records + static_cast<int64_t>(perPiece) - 1) / static_cast<int64_t>(perPiece);
  // Each piece's counts apart, so that the threads write only their own slots.
  std::vector<int64_t> perPieceCounts(static_cast<size_t>(pieces) * plans.size(), 0);
  const int64_t records = ReadRecordPieces(
      *source.bytes, kDbFileHeaderSize, source.records, recordSize, perPiece,
      [&](const uint8_t* piece, size_t count, int64_t b, int64_t) {
        for (size_t p = 0; p < plans.size(); ++p) {
          perPieceCounts[static_cast<size_t>(b) * plans.size() + p] =
              EveryRecordCounts(plans[p]) ? static_cast<int64_t>(count)
                                          : CountPiece(plans[p], piece, count, source.recordSize);
        }
      });
  // Pieces past where the file ended are disregarded, as ReadRecords does; the piece
  // that found the end counts its whole records.
  const int64_t piecesRead =
      (records + static_cast<int64_t>(perPiece) - 1) / static_cast<int64_t>(perPiece);
  for (int64_t b = 0; b < piecesRead; ++b) {
    for (size_t p = 0; p < plans.size(); ++p) {
      counts[p] += perPieceCounts[static_cast<size_t>(b) * plans.size() + p];
    }
  }
  return counts;
}

void FormGridKeyOf(uint16_t code, uint8_t* key) {
  PutThreeDigits(key, code >> 8);
  PutThreeDigits(key + 3, code & 0xFF);
  key[6] = 0;
}

}  // namespace teskar
