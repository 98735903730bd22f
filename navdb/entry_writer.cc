// The gathering and writing of laid-out entries. A piece is formed group by group: the
// group's key is fetched once (asked for some groups ahead, since the keys lie in record
// order) and copied in whole words in front of each payload. The pieces are formed
// on pool threads a few ahead and written in order on the calling thread
// (foundation/ordered_pipeline.h).

#include "navdb/entry_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/little_endian.h"
#include "foundation/ordered_pipeline.h"
#include "foundation/prefetch.h"
#include "foundation/safe_point.h"
#include "platform/files.h"
#include "platform/thread_budget.h"

namespace teskar {

namespace {

// How many groups ahead a piece asks for a key.
constexpr size_t kPrefetchGroups = 16;

// Copies `n` bytes with a few fixed-size moves, each inside the n bytes. A key is
// copied once per group, and most keys are a few bytes: a call of memcpy (and of
// memset, for a trimmed key) for each cost more than the copy. Gathering a million
// airports' index files took 20% less processor time without them.
inline void CopyKey(uint8_t* to, const uint8_t* from, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) memcpy(to + i, from + i, 8);
    memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    memcpy(to, from, 4);
    memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Forms the entries of slots [from, to) at `out`, which has room for them and eight
// bytes more. The key is copied in whole words from a padded copy. The bytes a copy
// writes past the key belong to the payload written next, to the next entry, or to
// that slack. Keys held trimmed (`trimmed`, when its `start` is not null) are
// expanded into that copy instead.
void FormPiece(const uint8_t* keys, size_t keyWidth, const TrimmedKeys& trimmed,
               const IndexLayout& layout, uint32_t from, uint32_t to, uint8_t* out,
               std::vector<uint8_t>* scratch) {
  const size_t itemSize = keyWidth + 4;
  const size_t words = (keyWidth + 7) / 8;
  scratch->assign(words * 8 + 8, 0);
  uint8_t* key = scratch->data();
  const std::vector<uint32_t>& groupStart = layout.groupStart;
  const size_t groups = groupStart.size() - 1;
  // Without a key number per group, group r carries key r.
  const uint32_t* groupKey = layout.groupKey.empty() ? nullptr : layout.groupKey.data();
  auto keyOf = [groupKey](size_t r) {
    return groupKey != nullptr ? groupKey[r] : static_cast<uint32_t>(r);
  };
  size_t r = static_cast<size_t>(std::upper_bound(groupStart.begin(), groupStart.end(), from) -
                                 groupStart.begin() - 1);
  for (uint32_t slot = from; slot < to; ++r) {
    if (trimmed.start != nullptr) {
      // The start of a key further ahead first, then the key it gives.
      if (r + 2 * kPrefetchGroups < groups) {
        Prefetch(trimmed.start + keyOf(r + 2 * kPrefetchGroups));
      }
      if (r + kPrefetchGroups < groups) {
        Prefetch(trimmed.Stored(keyOf(r + kPrefetchGroups)));
      }
      // Expanded as TrimmedKeys::Expand does, in whole words.
      const uint32_t n = keyOf(r);
      for (size_t k = 0; k < words; ++k) memset(key + 8 * k, 0, 8);
      CopyKey(key, trimmed.Stored(n), trimmed.length[n]);
    } else {
      if (r + kPrefetchGroups < groups) {
        Prefetch(keys + size_t{keyOf(r + kPrefetchGroups)} * keyWidth);
      }
      CopyKey(key, keys + size_t{keyOf(r)} * keyWidth, keyWidth);
    }
    const uint32_t end = std::min(groupStart[r + 1], to);
    for (; slot < end; ++slot) {
      for (size_t k = 0; k < words; ++k) memcpy(out + 8 * k, key + 8 * k, 8);
      StoreI32(out + keyWidth, layout.payload[slot]);
      out += itemSize;
    }
  }
}

}  // namespace

IndexPieces::IndexPieces(const uint8_t* keys, int keyWidth, const IndexLayout& layout,
                         size_t pieceBytes)
    : keys_(keys),
      width_(keyWidth > 0 ? static_cast<size_t>(keyWidth) : 0),
      layout_(layout),
      perPiece_(std::max<size_t>(1, pieceBytes / (width_ + 4))),
      total_(static_cast<uint32_t>(layout.payload.size())),
      pieces_((size_t{total_} + perPiece_ - 1) / perPiece_) {}

IndexPieces::IndexPieces(const TrimmedKeys& keys, const IndexLayout& layout, size_t pieceBytes)
    : IndexPieces(keys.bytes, keys.width, layout, pieceBytes) {
  trimmed_ = keys;
}

void IndexPieces::Slots(size_t k, uint32_t* from, uint32_t* to) const {
  *from = static_cast<uint32_t>(k * perPiece_);
  *to = static_cast<uint32_t>(std::min<size_t>(total_, (k + 1) * perPiece_));
}

size_t IndexPieces::Length(size_t k) const {
  uint32_t from, to;
  Slots(k, &from, &to);
  return size_t{to - from} * (width_ + 4);
}

void IndexPieces::Form(size_t k, uint8_t* out) const {
  uint32_t from, to;
  Slots(k, &from, &to);
  std::vector<uint8_t> scratch;
  FormPiece(keys_, width_, trimmed_, layout_, from, to, out, &scratch);
}

uint8_t IndexPieces::LastByte(size_t k) const {
  uint32_t from, to;
  Slots(k, &from, &to);
  return static_cast<uint8_t>(static_cast<uint32_t>(layout_.payload[to - 1]) >> 24);
}

bool WriteEntries(FILE* file, const uint8_t* keys, int keyWidth, const IndexLayout& layout,
                  size_t pieceBytes) {
  return WriteEntries(file, IndexPieces(keys, keyWidth, layout, pieceBytes));
}

bool WriteEntries(FILE* file, const IndexPieces& cut) {
  const size_t pieces = cut.count();
  const size_t ahead =
      platform::ThreadsFor(platform::ParallelWork::kEntryWriting, static_cast<int64_t>(pieces));
  // One buffer per piece in hand, and eight bytes of slack for the whole-word copies.
  std::vector<std::vector<uint8_t>> buffers(ahead);
  PipelineSteps steps;
  steps.produce = [&](size_t k) {
    std::vector<uint8_t>& buffer = buffers[k % ahead];
    buffer.resize(cut.Length(k) + 8);
    cut.Form(k, buffer.data());
  };
  steps.consume = [&](size_t k) {
    return !AtSafePoint() && platform::WriteFile(file, buffers[k % ahead].data(), cut.Length(k));
  };
  return RunInOrder(&platform::TheThreadPool(), pieces, ahead, steps);
}

}  // namespace teskar
