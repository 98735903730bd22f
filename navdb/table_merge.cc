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

int TextOrder(const uint8_t* a, const uint8_t* b, int32_t width) {
  return strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                 static_cast<size_t>(width));
}

int ByteOrder(const uint8_t* a, const uint8_t* b, int32_t width) {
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

MergedTable MergeAscending(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                           int64_t exportedCount, int32_t recordSize, const MergeKey& key) {
  const int32_t at = key.fieldOffset;
  const int32_t width = key.width;
  auto record = [&](uint32_t i) { return exported + int64_t{i} * recordSize; };

  // Exported records grouped by text key, file order kept inside each group.
  std::vector<uint32_t> order(static_cast<size_t>(exportedCount));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  auto before = [&](uint32_t a, uint32_t b) {
    return TextOrder(record(a) + at, record(b) + at, width) < 0;
  };
  if (!std::is_sorted(order.begin(), order.end(), before)) {
    std::stable_sort(order.begin(), order.end(), before);
  }

  MergedTable out;
  out.records.reserve(static_cast<size_t>(storedCount + exportedCount));
  int64_t next = 0;  // next stored record
  size_t group = 0;  // first exported record of the next group
  while (next < storedCount || group < order.size()) {
    const uint8_t* current = next < storedCount ? stored + next * recordSize : nullptr;
    if (group == order.size()) {
      out.records.push_back(current);
      ++next;
      continue;
    }
    const uint8_t* first = record(order[group]);
    int side = current == nullptr ? -1 : TextOrder(first + at, current + at, width);
    if (side > 0) {
      out.records.push_back(current);
      ++next;
      continue;
    }
    size_t end = group + 1;
    while (end < order.size() && TextOrder(record(order[end]) + at, first + at, width) == 0) {
      ++end;
    }
    // The owner: the stored record equal as text, or the group's first record,
    // which its own insertion makes the owner.
    const uint8_t* owner = side == 0 ? current : first;
    const uint8_t* stays = owner;
    for (size_t j = group; j < end; ++j) {
      const uint8_t* candidate = record(order[j]);
      if (ByteOrder(candidate + at, owner + at, width) == 0) {
        stays = candidate;
        out.changed = true;
      }
    }
    out.records.push_back(stays);
    if (side == 0) ++next;
    group = end;
  }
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
