// Why the one-pass merge gives the procedure's result on a table that is strictly
// ascending as text, with the key looked up where it is sorted on:
// - Text order (strncmp over the width) is coarser than whole-width order (memcmp):
//   keys that differ before their first zero byte compare alike in both. So the
//   table is strictly ascending in both orders. Both binary searches then behave as
//   on any sorted array. The whole-width search hits the record whose key bytes are
//   identical, if there is one. The text search hits the one record equal as text,
//   if there is one, and otherwise ends at the first greater record.
// - A replacement keeps the key bytes (the lookup reads them where the table sorts),
//   and an insertion only adds a key no record equals as text. So the table stays
//   strictly ascending, and each class of keys equal as text is decided on its own.
//   The class's "owner" is its stored record, or else its first exported record
//   (which is inserted). The record that stays is the last exported record whose key
//   bytes are identical to the owner's, or the owner itself. Exported records equal
//   to the owner as text but not byte for byte change nothing.

#include "navdb/table_merge.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "foundation/binary_search.h"
#include "foundation/prefetch.h"
#include "foundation/thread_pool.h"
#include "foundation/uninitialized.h"
#include "navdb/key_words.h"
#include "navdb/radix_passes.h"
#include "navdb/record_sequence.h"
#include "platform/thread_budget.h"

namespace teskar {

namespace {

constexpr size_t kPrefetchAhead = 16;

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

// Two little-endian words holding a key's bytes (first byte lowest, zeros past the
// key) as text: cut at the first zero byte, then read as two big-endian numbers.
// A byte is flagged in (v - 0x01..) & ~v & 0x80.. when it is zero. Borrows can
// flag only bytes above a zero byte, so the lowest flag marks the first zero byte
// exactly; every byte from there on is cleared. Without branches: whether a key
// has a zero byte, and where, varies from key to key.
inline void NumbersOfWords(uint64_t first, uint64_t second, uint64_t* high, uint64_t* low) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t zeros0 = (first - kOnes) & ~first & kHighs;
  const uint64_t zeros1 = (second - kOnes) & ~second & kHighs;
  // The bytes below the first flag, or all of them without one.
  const uint64_t keep0 = ((zeros0 & (~zeros0 + 1)) >> 7) - 1;
  const uint64_t keep1 = (((zeros1 & (~zeros1 + 1)) >> 7) - 1) & (uint64_t{zeros0 != 0} - 1);
  // Then big-endian, so that comparing the numbers compares the bytes in order.
  *high = SwappedWord(first & keep0);
  *low = SwappedWord(second & keep1);
}

// Sorts the `n` items at `items` by `less`, a total order. When there are many of
// them, on `threads` threads: the items are dealt into buckets between splitters
// taken from a sorted sample, each bucket is sorted on its own, and the buckets one
// after the other are the sorted items. With a total order that is the order of one
// sort.
template <class T, class Less>
void SortInParallel(T* items, size_t n, unsigned threads, Less less) {
  if (threads <= 1 || n < 2) {
    std::sort(items, items + n, less);
    return;
  }
  ThreadPool& pool = platform::TheThreadPool();
  const unsigned buckets = threads * 4;  // finer than the threads, to balance them
  const size_t samples = std::min<size_t>(n, size_t{buckets} * 64);
  std::vector<T> sample(samples);
  for (size_t i = 0; i < samples; ++i) sample[i] = items[i * n / samples];
  std::sort(sample.begin(), sample.end(), less);
  std::vector<T> splitters(buckets - 1);
  for (unsigned b = 1; b < buckets; ++b) splitters[b - 1] = sample[b * samples / buckets];
  // Dealt from spans of the items: each span counts its items per bucket, and the
  // counts give every span its place in every bucket.
  const unsigned spans = threads;
  auto spanStart = [&](unsigned t) { return n * t / spans; };
  UninitializedVector<uint16_t> bucketOf(n);
  std::vector<size_t> counts(size_t{spans} * buckets, 0);
  pool.Run(spans, threads, [&](unsigned t) {
    size_t* count = counts.data() + size_t{t} * buckets;
    for (size_t i = spanStart(t); i < spanStart(t + 1); ++i) {
      const size_t b = static_cast<size_t>(
          std::upper_bound(splitters.begin(), splitters.end(), items[i], less) - splitters.begin());
      bucketOf[i] = static_cast<uint16_t>(b);
      ++count[b];
    }
  });
  std::vector<size_t> bucketStart(buckets + 1, 0);
  std::vector<size_t> place(counts.size());
  size_t at = 0;
  for (unsigned b = 0; b < buckets; ++b) {
    bucketStart[b] = at;
    for (unsigned t = 0; t < spans; ++t) {
      place[size_t{t} * buckets + b] = at;
      at += counts[size_t{t} * buckets + b];
    }
  }
  bucketStart[buckets] = at;
  UninitializedVector<T> dealt(n);
  pool.Run(spans, threads, [&](unsigned t) {
    size_t* next = place.data() + size_t{t} * buckets;
    for (size_t i = spanStart(t); i < spanStart(t + 1); ++i) dealt[next[bucketOf[i]]++] = items[i];
  });
  pool.Run(buckets, threads, [&](unsigned b) {
    std::sort(dealt.begin() + static_cast<std::ptrdiff_t>(bucketStart[b]),
              dealt.begin() + static_cast<std::ptrdiff_t>(bucketStart[b + 1]), less);
    std::copy(dealt.begin() + static_cast<std::ptrdiff_t>(bucketStart[b]),
              dealt.begin() + static_cast<std::ptrdiff_t>(bucketStart[b + 1]),
              items + bucketStart[b]);
  });
}

// A key of `width` bytes (at most 16) as text: cut at its first zero byte and
// zero-filled to 16 bytes, read as two big-endian numbers. Comparing the pairs
// compares the keys as strncmp over the width does.
void TextKeyNumbers(const uint8_t* key, size_t width, uint64_t* high, uint64_t* low) {
  uint8_t bytes[16] = {};
  memcpy(bytes, key, width);
  NumbersOfWords(LittleEndianWord(bytes), LittleEndianWord(bytes + 8), high, low);
}

// The same where 16 bytes can be read at `key`: `masks` keep the key's own bytes.
inline void TextKeyNumbersIn16(const uint8_t* key, const uint64_t masks[2], uint64_t* high,
                               uint64_t* low) {
  NumbersOfWords(LittleEndianWord(key) & masks[0], LittleEndianWord(key + 8) & masks[1], high, low);
}

inline int NumberOrder(uint64_t aHigh, uint64_t aLow, uint64_t bHigh, uint64_t bLow) {
  if (aHigh != bHigh) return aHigh < bHigh ? -1 : 1;
  if (aLow != bLow) return aLow < bLow ? -1 : 1;
  return 0;
}

// The most buckets one radix pass may use. Byte positions are packed into one pass
// while the product of their numbers of distinct values stays within it: names
// hold a few dozen distinct bytes per position, so a pass takes two of them.
constexpr uint32_t kMaxBuckets = 2048;

// Byte position `p` of a key (0 its first byte): which word holds it, and where.
inline int WordOf(int p) { return p / 8; }
inline int ShiftOf(int p) { return 56 - 8 * (p % 8); }

// The bucket of an entry in one pass, held where the compiler can keep it in
// registers; for passes of `kPositions` byte positions (0: any number of them).
template <int kPositions>
struct PassBucket {
  int word[16];
  int shift[16];
  const uint16_t* rank[16];
  int positions;
  explicit PassBucket(const RadixPass& pass) : positions(pass.positions) {
    for (int k = 0; k < positions; ++k) {
      word[k] = WordOf(pass.position[k]);
      shift[k] = ShiftOf(pass.position[k]);
      rank[k] = pass.rank[k];
    }
  }
  uint32_t operator()(const uint64_t* e) const {
    const int n = kPositions > 0 ? kPositions : positions;
    uint32_t d = 0;
    for (int k = 0; k < n; ++k) d += rank[k][(e[word[k]] >> shift[k]) & 0xFF];
    return d;
  }
};

// One stable pass of the radix sort over the `count` entries of `kStride` words at
// `from`, into `to`. On `threads` spans: each counts its entries per bucket, and
// then places them. `next` is room for the counts.
template <int kStride, int kPositions>
void SortPass(const RadixPass& pass, const uint64_t* from, uint64_t* to, size_t count,
              unsigned threads, std::vector<uint32_t>* next) {
  const unsigned spans = threads;
  auto spanStart = [&](unsigned t) { return count * t / spans; };
  ThreadPool& pool = platform::TheThreadPool();
  next->assign(size_t{spans} * pass.buckets, 0);
  pool.Run(spans, threads, [&](unsigned t) {
    const PassBucket<kPositions> bucket(pass);
    uint32_t* counts = next->data() + size_t{t} * pass.buckets;
    for (size_t i = spanStart(t); i < spanStart(t + 1); ++i) ++counts[bucket(from + i * kStride)];
  });
  // next[t * buckets + d] becomes where span t puts its next entry of bucket d.
  uint32_t place = 0;
  for (uint32_t d = 0; d < pass.buckets; ++d) {
    for (unsigned t = 0; t < spans; ++t) {
      uint32_t& slot = (*next)[size_t{t} * pass.buckets + d];
      const uint32_t n = slot;
      slot = place;
      place += n;
    }
  }
  pool.Run(spans, threads, [&](unsigned t) {
    const PassBucket<kPositions> bucket(pass);
    uint32_t* slots = next->data() + size_t{t} * pass.buckets;
    for (size_t i = spanStart(t); i < spanStart(t + 1); ++i) {
      const uint64_t* e = from + i * kStride;
      memcpy(to + size_t{slots[bucket(e)]++} * kStride, e, kStride * sizeof(uint64_t));
    }
  });
}

// Keys of at most 16 bytes, as text, sorted into entries of `kStride` words each:
// the key's two numbers, then its record number, held in the low four bytes of the
// second (kStride 2: keys of at most 12 bytes leave those bytes zero) or in a third
// word. The entries are made in file order and sorted by an LSD radix sort, which
// is stable, so keys equal as text stay in file order: the order of (text key,
// record number). On `threads` threads: the entries are cut into one span per
// thread, and in every pass each span counts its entries per bucket and then places
// them; within a bucket the spans' entries follow each other in order, so the sort
// stays stable.
template <int kStride>
UninitializedVector<uint64_t> SortNumberedKeys(const uint8_t* exported, size_t count,
                                               size_t recordSize, size_t at, size_t width,
                                               bool wideLoads, const uint64_t masks[2],
                                               unsigned threads) {
  ThreadPool& pool = platform::TheThreadPool();
  const unsigned spans = threads;
  auto spanStart = [&](unsigned t) { return count * t / spans; };
  // The values seen at each byte position, per span: plain stores, so that repeats of
  // one value do not chain each update to the one before as counting would.
  std::vector<uint8_t> seenBy(size_t{spans} * 16 * 256, 0);
  UninitializedVector<uint64_t> entries(count * kStride);
  pool.Run(spans, threads, [&](unsigned t) {
    uint8_t* seen = seenBy.data() + size_t{t} * 16 * 256;
    for (size_t i = spanStart(t); i < spanStart(t + 1); ++i) {
      const uint8_t* key = exported + i * recordSize + at;
      uint64_t* e = entries.data() + i * kStride;
      if (wideLoads) {
        TextKeyNumbersIn16(key, masks, &e[0], &e[1]);
      } else {
        TextKeyNumbers(key, width, &e[0], &e[1]);
      }
      // All 16 positions, a fixed loop: those past the key hold zeros in every key.
      for (int p = 0; p < 16; ++p) seen[p * 256 + ((e[WordOf(p)] >> ShiftOf(p)) & 0xFF)] = 1;
      if (kStride == 2) {
        e[1] |= i;
      } else {
        e[2] = i;
      }
    }
  });
  for (unsigned t = 1; t < spans; ++t) {
    const uint8_t* seen = seenBy.data() + size_t{t} * 16 * 256;
    for (size_t v = 0; v < 16 * 256; ++v) seenBy[v] |= seen[v];
  }
  std::vector<uint16_t> ranks;
  const std::vector<RadixPass> passes =
      PlanRadixPasses(seenBy.data(), static_cast<int>(width), kMaxBuckets, &ranks);
  if (passes.empty()) return entries;
  UninitializedVector<uint64_t> other(count * kStride);
  const uint64_t* from = entries.data();
  uint64_t* to = other.data();
  // next[t * buckets + d]: where span t puts its next entry of bucket d.
  std::vector<uint32_t> next;
  for (const RadixPass& pass : passes) {
    switch (pass.positions) {
      case 1:
        SortPass<kStride, 1>(pass, from, to, count, threads, &next);
        break;
      case 2:
        SortPass<kStride, 2>(pass, from, to, count, threads, &next);
        break;
      case 3:
        SortPass<kStride, 3>(pass, from, to, count, threads, &next);
        break;
      default:
        SortPass<kStride, 0>(pass, from, to, count, threads, &next);
        break;
    }
    from = to;
    to = to == other.data() ? entries.data() : other.data();
  }
  return from == entries.data() ? std::move(entries) : std::move(other);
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
                               const MergeKey& key, MergeObserver* observer)
    : exported_(exported),
      recordSize_(recordSize),
      at_(key.fieldOffset),
      width_(static_cast<size_t>(key.width)),
      previous_(static_cast<size_t>(key.width), 0),
      observer_(observer) {
  auto sorted = std::make_shared<Sorted>();
  const size_t count = static_cast<size_t>(exportedCount);
  const unsigned threads =
      platform::ThreadsFor(platform::ParallelWork::kExportSort, static_cast<int64_t>(count));
  numbered_ = width_ > 0 && width_ <= 16;
  wideLoads_ = numbered_ && at_ + 16 <= recordSize_;
  for (size_t j = 0; j < 16; ++j) {
    if (j < width_) masks_[j / 8] |= uint64_t{0xFF} << (8 * (j % 8));
  }
  if (numbered_) {
    // The numbers stand for the text keys: no copy of the keys is made.
    const size_t size = static_cast<size_t>(recordSize_);
    const size_t at = static_cast<size_t>(at_);
    // Keys of at most 12 bytes hold their record number in their numbers: the sort
    // moves 16 bytes an entry instead of 24.
    if (width_ <= 12) {
      stride_ = 2;
      lowMask_ = ~uint64_t{0xFFFFFFFF};
      sorted->numbers =
          SortNumberedKeys<2>(exported_, count, size, at, width_, wideLoads_, masks_, threads);
    } else {
      stride_ = 3;
      sorted->numbers =
          SortNumberedKeys<3>(exported_, count, size, at, width_, wideLoads_, masks_, threads);
    }
  } else {
    SortTextKeys(sorted.get(), count, threads);
  }
  order_ = sorted->order.data();
  orderCount_ = count;
  numbers_ = sorted->numbers.data();
  sorted_ = std::move(sorted);
}

void AscendingMerge::SortTextKeys(Sorted* sorted, size_t count, unsigned threads) {
  sorted->textKeys.assign(count * width_, 0);
  textKeys_ = sorted->textKeys.data();
  // Sorted on the first 16 key bytes as two big-endian numbers, then the rest of the
  // key, then file order. That is byte order on the text keys, with most comparisons
  // made on numbers that sit next to each other in memory.
  struct Entry {
    uint64_t high, low;
    uint32_t index;
  };
  ThreadPool& pool = platform::TheThreadPool();
  auto spanStart = [&](unsigned t) { return count * t / threads; };
  UninitializedVector<Entry> entries(count);
  pool.Run(threads, threads, [&](unsigned t) {
    for (size_t i = spanStart(t); i < spanStart(t + 1); ++i) {
      const uint8_t* from = Record(static_cast<uint32_t>(i)) + at_;
      uint8_t* to = sorted->textKeys.data() + i * width_;
      for (size_t j = 0; j < width_ && from[j] != 0; ++j) to[j] = from[j];
      uint64_t part[2] = {0, 0};
      for (size_t j = 0; j < 16 && j < width_; ++j)
        part[j / 8] |= uint64_t{to[j]} << (56 - 8 * (j % 8));
      entries[i] = Entry{part[0], part[1], static_cast<uint32_t>(i)};
    }
  });
  const size_t rest = width_ > 16 ? width_ - 16 : 0;
  SortInParallel(entries.data(), count, threads, [this, rest](const Entry& a, const Entry& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (rest > 0) {
      int order = memcmp(TextKey(a.index) + 16, TextKey(b.index) + 16, rest);
      if (order != 0) return order < 0;
    }
    return a.index < b.index;
  });
  sorted->order.resize(count);
  pool.Run(threads, threads, [&](unsigned t) {
    for (size_t i = spanStart(t); i < spanStart(t + 1); ++i) sorted->order[i] = entries[i].index;
  });
}

AscendingMerge AscendingMerge::PartAfter(const uint8_t* before) const {
  AscendingMerge part(*this);
  part.next_ = 0;
  part.hasPrevious_ = false;
  part.changed_ = false;
  part.observer_ = nullptr;
  if (before == nullptr) return part;
  // `before` taken: every group whose text key is not greater than its key is placed.
  const uint8_t* key = before + at_;
  const int32_t width = static_cast<int32_t>(width_);
  if (numbered_) {
    TextKeyNumbers(key, width_, &part.previousHigh_, &part.previousLow_);
  } else if (width_ > 0) {
    memcpy(part.previous_.data(), key, width_);
  }
  auto placed = [&](size_t i) {
    return (numbered_ ? NumberOrder(High(i), Low(i), part.previousHigh_, part.previousLow_)
                      : TextOrder(TextKey(Order(i)), key, width)) <= 0;
  };
  size_t first = 0;  // the first entry not placed: the groups are in key order
  for (size_t n = orderCount_; n > 0;) {
    const size_t half = n / 2;
    if (placed(first + half)) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  part.next_ = first;
  part.hasPrevious_ = true;
  return part;
}

const uint8_t* AscendingMerge::TakeGroup(const uint8_t* owner) {
  if (numbered_) {
    // The group's keys are the numbers equal to its first one: no need to fetch the
    // scattered text keys.
    const uint64_t high = High(next_);
    const uint64_t low = Low(next_);
    const uint8_t* stays = owner;
    for (; next_ < orderCount_ && High(next_) == high && Low(next_) == low; ++next_) {
      // The exported records are visited in key order, scattered through the export:
      // ask for one well ahead, or each visit waits for memory.
      if (next_ + kPrefetchAhead < orderCount_)
        Prefetch(Record(Order(next_ + kPrefetchAhead)) + at_);
      const uint8_t* candidate = Record(Order(next_));
      const bool replaces =
          ByteOrder(candidate + at_, owner + at_, static_cast<int32_t>(width_)) == 0;
      if (observer_ != nullptr) Tell(candidate, owner, stays, replaces);
      if (replaces) {
        stays = candidate;
        changed_ = true;
      }
    }
    return stays;
  }
  const uint8_t* first = TextKey(Order(next_));
  const uint8_t* stays = owner;
  for (; next_ < orderCount_ &&
         ByteOrder(TextKey(Order(next_)), first, static_cast<int32_t>(width_)) == 0;
       ++next_) {
    const uint8_t* candidate = Record(Order(next_));
    const bool replaces =
        ByteOrder(candidate + at_, owner + at_, static_cast<int32_t>(width_)) == 0;
    if (observer_ != nullptr) Tell(candidate, owner, stays, replaces);
    if (replaces) {
      stays = candidate;
      changed_ = true;
    }
  }
  return stays;
}

void AscendingMerge::Tell(const uint8_t* candidate, const uint8_t* owner, const uint8_t* stays,
                          bool replaces) {
  const int64_t number = (candidate - exported_) / recordSize_;
  if (candidate == owner) {
    // The group's first exported record where the table lacks the key.
    observer_->Told(number, MergeOutcome::kInserted, nullptr);
  } else if (replaces) {
    // The whole-width lookup finds the record that holds the owner's key bytes now.
    observer_->Told(number, MergeOutcome::kReplaced, stays);
  } else {
    observer_->Told(number, MergeOutcome::kIgnored, nullptr);
  }
}

bool AscendingMerge::Next(const uint8_t* stored, std::vector<const uint8_t*>* out) {
  const uint8_t* key = stored + at_;
  const int32_t width = static_cast<int32_t>(width_);
  uint64_t high = 0;
  uint64_t low = 0;
  if (numbered_) TextKeyNumbers(key, width_, &high, &low);
  if (hasPrevious_ && (numbered_ ? NumberOrder(previousHigh_, previousLow_, high, low)
                                 : TextOrder(previous_.data(), key, width)) >= 0) {
    return false;
  }
  if (numbered_) {
    previousHigh_ = high;
    previousLow_ = low;
  } else if (width_ > 0) {
    memcpy(previous_.data(), key, width_);
  }
  hasPrevious_ = true;
  while (next_ < orderCount_) {
    // A text key against a raw one: both stop at the same zero byte.
    const int side = numbered_ ? NumberOrder(High(next_), Low(next_), high, low)
                               : TextOrder(TextKey(Order(next_)), key, width);
    if (side > 0) break;
    if (side == 0) {
      out->push_back(TakeGroup(stored));
      return true;
    }
    // A key the table does not hold: the group's first record is inserted and owns it.
    out->push_back(TakeGroup(Record(Order(next_))));
  }
  out->push_back(stored);
  return true;
}

size_t AscendingMerge::PassThrough(const uint8_t* records, size_t count) {
  if (!wideLoads_) return 0;
  const size_t size = static_cast<size_t>(recordSize_);
  const bool exportedLeft = next_ < orderCount_;
  const uint64_t nextHigh = exportedLeft ? High(next_) : 0;
  const uint64_t nextLow = exportedLeft ? Low(next_) : 0;
  size_t i = 0;
  for (; i < count; ++i) {
    uint64_t high, low;
    TextKeyNumbersIn16(records + i * size + at_, masks_, &high, &low);
    if (hasPrevious_ && NumberOrder(previousHigh_, previousLow_, high, low) >= 0) break;
    if (exportedLeft && NumberOrder(nextHigh, nextLow, high, low) <= 0) break;
    previousHigh_ = high;
    previousLow_ = low;
    hasPrevious_ = true;
  }
  return i;
}

void AscendingMerge::Finish(std::vector<const uint8_t*>* out) {
  while (next_ < orderCount_) out->push_back(TakeGroup(Record(Order(next_))));
}

MergedTable MergeAscending(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                           int64_t exportedCount, int32_t recordSize, const MergeKey& key,
                           MergeObserver* observer) {
  AscendingMerge merge(exported, exportedCount, recordSize, key, observer);
  MergedTable out;
  out.records.reserve(static_cast<size_t>(storedCount + exportedCount));
  for (int64_t i = 0; i < storedCount; ++i) merge.Next(stored + i * recordSize, &out.records);
  merge.Finish(&out.records);
  out.changed = merge.changed();
  return out;
}

std::vector<uint32_t> TextKeyOrder(const uint8_t* exported, int64_t exportedCount,
                                   int32_t recordSize, const MergeKey& key) {
  const AscendingMerge merge(exported, exportedCount, recordSize, key);
  std::vector<uint32_t> order(merge.orderCount_);
  for (size_t i = 0; i < order.size(); ++i) order[i] = merge.Order(i);
  return order;
}

MergedTable MergeProbing(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                         int64_t exportedCount, int32_t recordSize, const MergeKey& key,
                         MergeObserver* observer) {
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
    const SearchResult lookup = BinarySearch(sequence.size(), [&](int64_t mid) {
      return ByteOrder(incoming + key.lookupOffset, record(sequence.Get(mid)) + key.fieldOffset,
                       key.width);
    });
    if (lookup.found) {
      if (observer != nullptr) {
        observer->Told(e, MergeOutcome::kReplaced, record(sequence.Get(lookup.position)));
      }
      sequence.Set(lookup.position, id);
      out.changed = true;
      continue;
    }

    // The insertion: as text, duplicates refused.
    const SearchResult insertion = BinarySearch(sequence.size(), [&](int64_t mid) {
      return TextOrder(incoming + key.fieldOffset, record(sequence.Get(mid)) + key.fieldOffset,
                       key.width);
    });
    if (insertion.found) {
      if (observer != nullptr) observer->Told(e, MergeOutcome::kIgnored, nullptr);
      continue;
    }
    if (observer != nullptr) observer->Told(e, MergeOutcome::kInserted, nullptr);
    sequence.Insert(insertion.position, id);
    out.changed = true;
  }
  std::vector<uint32_t> ids = sequence.ToVector();
  out.records.reserve(ids.size());
  for (uint32_t id : ids) out.records.push_back(record(id));
  return out;
}

MergedTable MergeExport(const uint8_t* stored, int64_t storedCount, const uint8_t* exported,
                        int64_t exportedCount, int32_t recordSize, const MergeKey& key,
                        MergeObserver* observer) {
  if (key.lookupOffset == key.fieldOffset &&
      StrictlyAscendingAsText(stored, storedCount, recordSize, key)) {
    return MergeAscending(stored, storedCount, exported, exportedCount, recordSize, key, observer);
  }
  return MergeProbing(stored, storedCount, exported, exportedCount, recordSize, key, observer);
}

}  // namespace teskar
