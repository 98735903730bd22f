// Why the one-pass merge gives the procedure's result on a table that is strictly
// ascending as text, with the key looked up where it is sorted on:
// - Text order (strncmp over the width) is coarser than whole-width order (memcmp):
//   keys that differ before their first zero byte compare alike in both. So the
//   table is strictly ascending in both orders, and both binary searches behave as
//   on any sorted array: the whole-width search hits the record whose key bytes are
//   identical, if there is one; the text search hits the one record equal as text,
//   if there is one, and otherwise ends at the first greater record.
// - A replacement keeps the key bytes (the lookup reads them where the table sorts)
//   and an insertion only adds a key no record equals as text, so the table stays
//   strictly ascending and each class of keys equal as text is decided on its own:
//   its "owner" is the stored record of that class or else the class's first
//   exported record (which is inserted), and the record that stays is the last
//   exported record whose key bytes are identical to the owner's, or the owner.
//   Exported records equal to the owner as text but not byte for byte change nothing.

#include "navdb/table_merge.h"

#include <algorithm>
#include <cstring>

#include "navdb/record_sequence.h"

namespace {

// Keys of width 0 are all equal (and their pointers may be null).
int TextOrder(const uint8_t* a, const uint8_t* b, int32_t width) {
  if (width <= 0) return 0;
  return strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                 static_cast<size_t>(width));
}

int ByteOrder(const uint8_t* a, const uint8_t* b, int32_t width) {
  if (width <= 0) return 0;
  return memcmp(a, b, static_cast<size_t>(width));
}

}  // namespace

bool StrictlyAscendingAsText(const uint8_t* stored, int64_t storedCount, int32_t recordSize,
                             const MergeKey& key) {
  for (int64_t i = 1; i < storedCount; ++i) {
    const uint8_t* before = stored + (i - 1) * recordSize + key.fieldOffset;
    if (TextOrder(before, before + recordSize, key.width) >= 0) return false;
  }
  return true;
}

AscendingMerge::AscendingMerge(const uint8_t* exported, int64_t exportedCount, int32_t recordSize,
                               const MergeKey& key)
    : exported_(exported),
      recordSize_(recordSize),
      at_(key.fieldOffset),
      width_(static_cast<size_t>(key.width)),
      textKeys_(static_cast<size_t>(exportedCount) * static_cast<size_t>(key.width), 0),
      order_(static_cast<size_t>(exportedCount)),
      previous_(static_cast<size_t>(key.width), 0) {
  for (size_t i = 0; i < order_.size(); ++i) {
    const uint8_t* from = Record(static_cast<uint32_t>(i)) + at_;
    uint8_t* to = textKeys_.data() + i * width_;
    for (size_t j = 0; j < width_ && from[j] != 0; ++j) to[j] = from[j];
  }
  // Sorted on the first 16 key bytes as two big-endian numbers, then the rest of the
  // key, then file order: the same order as byte order on the text keys, with most
  // comparisons done on numbers that sit next to each other in memory.
  struct Entry {
    uint64_t high, low;
    uint32_t index;
  };
  std::vector<Entry> entries(order_.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t* k = TextKey(static_cast<uint32_t>(i));
    uint64_t part[2] = {0, 0};
    for (size_t j = 0; j < 16 && j < width_; ++j)
      part[j / 8] |= uint64_t{k[j]} << (56 - 8 * (j % 8));
    entries[i] = Entry{part[0], part[1], static_cast<uint32_t>(i)};
  }
  const size_t rest = width_ > 16 ? width_ - 16 : 0;
  std::sort(entries.begin(), entries.end(), [this, rest](const Entry& a, const Entry& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (rest > 0) {
      int order = memcmp(TextKey(a.index) + 16, TextKey(b.index) + 16, rest);
      if (order != 0) return order < 0;
    }
    return a.index < b.index;
  });
  for (size_t i = 0; i < entries.size(); ++i) order_[i] = entries[i].index;
}

const uint8_t* AscendingMerge::TakeGroup(const uint8_t* owner) {
  const uint8_t* first = TextKey(order_[next_]);
  const uint8_t* stays = owner;
  for (; next_ < order_.size() &&
         ByteOrder(TextKey(order_[next_]), first, static_cast<int32_t>(width_)) == 0;
       ++next_) {
    const uint8_t* candidate = Record(order_[next_]);
    if (ByteOrder(candidate + at_, owner + at_, static_cast<int32_t>(width_)) == 0) {
      stays = candidate;
      changed_ = true;
    }
  }
  return stays;
}

bool AscendingMerge::Next(const uint8_t* stored, std::vector<const uint8_t*>* out) {
  const uint8_t* key = stored + at_;
  if (hasPrevious_ && TextOrder(previous_.data(), key, static_cast<int32_t>(width_)) >= 0) {
    return false;
  }
  if (width_ > 0) memcpy(previous_.data(), key, width_);
  hasPrevious_ = true;
  while (next_ < order_.size()) {
    // A text key against a raw one: both stop at the same zero byte.
    int side = TextOrder(TextKey(order_[next_]), key, static_cast<int32_t>(width_));
    if (side > 0) break;
    if (side == 0) {
      out->push_back(TakeGroup(stored));
      return true;
    }
    // A key the table does not hold: the group's first record is inserted and owns it.
    out->push_back(TakeGroup(Record(order_[next_])));
  }
  out->push_back(stored);
  return true;
}

void AscendingMerge::Finish(std::vector<const uint8_t*>* out) {
  while (next_ < order_.size()) out->push_back(TakeGroup(Record(order_[next_])));
}

MergedTable MergeAscending(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                           int64_t exportedCount, int32_t recordSize, const MergeKey& key) {
  AscendingMerge merge(exported, exportedCount, recordSize, key);
  MergedTable out;
  out.records.reserve(static_cast<size_t>(storedCount + exportedCount));
  for (int64_t i = 0; i < storedCount; ++i) merge.Next(stored + i * recordSize, &out.records);
  merge.Finish(&out.records);
  out.changed = merge.changed();
  return out;
}

MergedTable MergeProbing(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                         int64_t exportedCount, int32_t recordSize, const MergeKey& key) {
  // Numbers below storedCount are stored records, the others exported ones.
  const uint32_t base = static_cast<uint32_t>(storedCount);
  auto record = [&](uint32_t id) {
    return id < base ? stored + int64_t{id} * recordSize
                     : exported + int64_t{id - base} * recordSize;
  };
  RecordSequence sequence(base);
  MergedTable out;
  for (int64_t e = 0; e < exportedCount; ++e) {
    const uint32_t id = base + static_cast<uint32_t>(e);
    const uint8_t* incoming = record(id);

    // The lookup: whole width, key taken at the lookup offset.
    int64_t lo = 0;
    int64_t hi = sequence.size() - 1;
    bool found = false;
    while (lo <= hi) {
      int64_t mid = (lo + hi) / 2;
      int order = ByteOrder(incoming + key.lookupOffset,
                            record(sequence.Get(mid)) + key.fieldOffset, key.width);
      if (order == 0) {
        sequence.Set(mid, id);
        found = true;
        break;
      }
      if (order < 0) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    if (found) {
      out.changed = true;
      continue;
    }

    // The insertion: as text, duplicates refused.
    lo = 0;
    hi = sequence.size() - 1;
    int64_t position = 0;
    bool present = false;
    while (lo <= hi) {
      int64_t mid = (lo + hi) / 2;
      int order = TextOrder(incoming + key.fieldOffset, record(sequence.Get(mid)) + key.fieldOffset,
                            key.width);
      if (order == 0) {
        present = true;
        break;
      }
      if (order < 0) {
        hi = mid - 1;
        position = mid;
      } else {
        lo = mid + 1;
        position = mid + 1;
      }
    }
    if (present) continue;
    sequence.Insert(position, id);
    out.changed = true;
  }
  std::vector<uint32_t> ids = sequence.ToVector();
  out.records.reserve(ids.size());
  for (uint32_t id : ids) out.records.push_back(record(id));
  return out;
}

MergedTable MergeExport(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                        int64_t exportedCount, int32_t recordSize, const MergeKey& key) {
  if (key.lookupOffset == key.fieldOffset &&
      StrictlyAscendingAsText(stored, storedCount, recordSize, key)) {
    return MergeAscending(stored, storedCount, exported, exportedCount, recordSize, key);
  }
  return MergeProbing(stored, storedCount, exported, exportedCount, recordSize, key);
}
