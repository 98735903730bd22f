// The radix sort works on numbers: each key's first eight bytes as one big-endian
// number whose byte sign bits are flipped, so that comparing the numbers compares
// those bytes as signed values. Keys of four bytes or fewer are held as 32-bit
// numbers: half the room for the two arrays of numbers, beside a build whose keys
// are the process's largest array (the names of a table).

#include "navdb/key_sort.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "navdb/key_words.h"
#include "navdb/layout_threads.h"
#include "navdb/radix_passes.h"

namespace teskar {

namespace {

// The most buckets one radix pass may use; byte positions are packed into one pass
// while the product of their numbers of distinct values stays within it. Names hold
// some 60 to 90 distinct bytes per position, so this takes two positions per pass.
constexpr uint32_t kMaxBuckets = 8192;

// The first eight key bytes as one big-endian number with every byte's sign bit
// flipped: comparing two such numbers compares those bytes as signed values. Bytes
// after a shorter key read the same in every key, so they do not disturb the order.
inline uint64_t KeyPrefix(const uint8_t* key, int width) {
  const int n = width < 8 ? width : 8;
  return SignedOrderWord(BigEndianWord(key, n));
}

// The bucket of a prefix in one pass: the byte at position b of the key stands
// `topShift` - 8 b bits up in its number.
struct PrefixBucket {
  int shifts[8];
  const uint16_t* rank[8];
  int positions;

  PrefixBucket(const RadixPass& pass, int topShift) : positions(pass.positions) {
    for (int k = 0; k < positions; ++k) {
      shifts[k] = topShift - 8 * pass.position[k];
      rank[k] = pass.rank[k];
    }
  }
  uint32_t operator()(uint64_t prefix) const {
    uint32_t d = 0;
    for (int k = 0; k < positions; ++k) d += rank[k][(prefix >> shifts[k]) & 0xFF];
    return d;
  }
};

// The entries as the sort works on them: each one's prefix and number in their
// present order, and the consecutive spans that large sorts work in in parallel.
// Each span's entries keep their order within every bucket, and the spans theirs,
// so the sort stays stable.
template <typename Prefix>
struct SortState {
  // Where a key's first byte stands in its number.
  static constexpr int kTopShift = 8 * static_cast<int>(sizeof(Prefix)) - 8;

  const uint8_t* keys;
  int width;
  size_t w;  // the width as a size, 0 for widths of 0 or less
  uint32_t total;
  std::vector<Prefix> prefix;
  std::vector<uint32_t>* number;
  unsigned tasks;
  std::vector<uint32_t> bound;      // span t holds entries bound[t] .. bound[t + 1] - 1
  const uint32_t* start = nullptr;  // for trimmed keys (trimmed_keys.h): where each starts
  const uint8_t* length = nullptr;  // and how many bytes it stores

  SortState(const uint8_t* keyBytes, int keyWidth, uint32_t count, std::vector<uint32_t>* numbers)
      : keys(keyBytes),
        width(keyWidth),
        w(keyWidth > 0 ? static_cast<size_t>(keyWidth) : 0),
        total(count),
        prefix(count),
        number(numbers),
        tasks(FineTasks(count)),
        bound(tasks + 1) {
    number->resize(count);
    for (unsigned t = 0; t <= tasks; ++t) {
      bound[t] = static_cast<uint32_t>(uint64_t{total} * t / tasks);
    }
  }
  // Key bytes at the first eight positions, at most.
  int PrefixBytes() const { return width < 8 ? (width > 0 ? width : 0) : 8; }
  // The `part` bytes (at most 8) of key n from byte `at` on, as KeyPrefix packs them.
  uint64_t WordOf(uint32_t n, size_t at, int part) const {
    if (start == nullptr) return KeyPrefix(keys + n * w + at, part);
    const size_t stored = length[n];
    const int present = at >= stored ? 0 : static_cast<int>(std::min<size_t>(part, stored - at));
    return KeyPrefix(keys + start[n] + at, present);  // zeros after the stored bytes
  }
  // The number of key n: its prefix, in the top bytes of a 64-bit one.
  Prefix PrefixOf(uint32_t n) const {
    return static_cast<Prefix>(WordOf(n, 0, PrefixBytes()) >> (64 - 8 * sizeof(Prefix)));
  }
  // The eight-byte words of a key after its first.
  size_t LaterWords() const { return w > 8 && total > 0 ? (w - 1) / 8 : 0; }
};

// What the first sweep finds: which values occur at each of the first eight byte
// positions, and which later eight-byte words differ from the first key's. Words
// that hold the same bytes in every key (text fields padded with zeros) can tell no
// entries apart.
struct KeySurvey {
  std::vector<uint8_t> seen;    // by position and value
  std::vector<uint8_t> varies;  // by word, the first one left out
};

// Fills every entry's prefix and number and surveys the keys. The values seen are
// plain stores, so that repeats of one value do not chain each update to the one
// before as counting would.
template <typename Prefix>
KeySurvey ReadPrefixes(SortState<Prefix>* s) {
  const int bytes = s->PrefixBytes();
  const size_t words = s->LaterWords();
  const size_t w = s->w;
  std::vector<uint64_t> firstWords(words);
  for (size_t k = 0; k < words; ++k) {
    const size_t at = 8 * (k + 1);
    firstWords[k] = s->WordOf(0, at, static_cast<int>(std::min<size_t>(8, w - at)));
  }
  std::vector<std::vector<uint8_t>> seenBy(s->tasks, std::vector<uint8_t>(8 * 256, 0));
  std::vector<std::vector<uint64_t>> differBy(s->tasks, std::vector<uint64_t>(words, 0));
  InParallel(s->tasks, [&](unsigned t) {
    uint8_t* seen = seenBy[t].data();
    uint64_t* differ = differBy[t].data();
    for (uint32_t n = s->bound[t]; n < s->bound[t + 1]; ++n) {
      const Prefix p = s->PrefixOf(n);
      s->prefix[n] = p;
      (*s->number)[n] = n;
      for (int b = 0; b < bytes; ++b) {
        seen[static_cast<size_t>(b) * 256 +
             ((p >> (SortState<Prefix>::kTopShift - 8 * b)) & 0xFF)] = 1;
      }
      for (size_t k = 0; k < words; ++k) {
        const size_t at = 8 * (k + 1);
        const int part = static_cast<int>(std::min<size_t>(8, w - at));
        differ[k] |= s->WordOf(n, at, part) ^ firstWords[k];
      }
    }
  });
  KeySurvey survey;
  survey.seen.assign(8 * 256, 0);
  survey.varies.assign(words + 1, 0);
  for (unsigned t = 0; t < s->tasks; ++t) {
    for (size_t i = 0; i < survey.seen.size(); ++i) survey.seen[i] |= seenBy[t][i];
    for (size_t k = 0; k < words; ++k) survey.varies[k + 1] |= differBy[t][k] != 0 ? 1 : 0;
  }
  return survey;
}

// Sorts the entries by their prefixes, one stable counting pass after the other.
template <typename Prefix>
void RunPasses(const std::vector<RadixPass>& passes, SortState<Prefix>* s) {
  if (passes.empty()) return;
  std::vector<Prefix> prefixOut(s->total);
  std::vector<uint32_t> numberOut(s->total);
  std::vector<uint32_t>& number = *s->number;
  // next[t][d]: where span t puts its next entry of bucket d.
  std::vector<std::vector<uint32_t>> next(s->tasks);
  for (const RadixPass& pass : passes) {
    InParallel(s->tasks, [&](unsigned t) {
      const PrefixBucket bucket(pass, SortState<Prefix>::kTopShift);
      next[t].assign(pass.buckets, 0);
      uint32_t* count = next[t].data();
      for (uint32_t n = s->bound[t]; n < s->bound[t + 1]; ++n) {
        ++count[bucket(s->prefix[n])];
      }
    });
    uint32_t at = 0;
    for (uint32_t d = 0; d < pass.buckets; ++d) {
      for (unsigned t = 0; t < s->tasks; ++t) {
        const uint32_t size = next[t][d];
        next[t][d] = at;
        at += size;
      }
    }
    InParallel(s->tasks, [&](unsigned t) {
      const PrefixBucket bucket(pass, SortState<Prefix>::kTopShift);
      uint32_t* to = next[t].data();
      for (uint32_t n = s->bound[t]; n < s->bound[t + 1]; ++n) {
        const uint32_t slot = to[bucket(s->prefix[n])]++;
        prefixOut[slot] = s->prefix[n];
        numberOut[slot] = number[n];
      }
    });
    s->prefix.swap(prefixOut);
    number.swap(numberOut);
  }
}

// Where the first eight bytes decide: a group starts wherever the prefix changes.
// The spans count their groups in parallel first and then write them straight into
// the result, which is sized for the caller's closing entry too, so no list per span
// stands beside it.
template <typename Prefix>
std::vector<uint32_t> GroupStartsByPrefix(const SortState<Prefix>& s) {
  auto starts = [&s](uint32_t p) { return p == 0 || s.prefix[p] != s.prefix[p - 1]; };
  std::vector<uint32_t> first(s.tasks + 1, 0);  // the first group of each span
  InParallel(s.tasks, [&](unsigned t) {
    uint32_t found = 0;
    for (uint32_t p = s.bound[t]; p < s.bound[t + 1]; ++p) found += starts(p) ? 1 : 0;
    first[t + 1] = found;
  });
  for (unsigned t = 0; t < s.tasks; ++t) first[t + 1] += first[t];
  std::vector<uint32_t> groupStart;
  groupStart.reserve(size_t{first[s.tasks]} + 1);
  groupStart.resize(first[s.tasks]);
  InParallel(s.tasks, [&](unsigned t) {
    uint32_t* to = groupStart.data() + first[t];
    for (uint32_t p = s.bound[t]; p < s.bound[t + 1]; ++p) {
      if (starts(p)) *to++ = p;
    }
  });
  return groupStart;
}

// Where later words vary: entries that agree in their first eight bytes are told
// apart by the following eight-byte words of their keys that vary. Each word is
// fetched for all entries still tied in one sweep (the prefixes' room holds them), so
// that the fetches from the scattered keys overlap instead of waiting on each other.
// Marks in `begins` the first slot of each group found in `tied` (slot ranges of
// entries tied so far); touches no slot outside them.
void BreakTiesIn(const std::vector<uint8_t>& varies,
                 std::vector<std::pair<uint32_t, uint32_t>> tied, SortState<uint64_t>* s,
                 uint8_t* begins) {
  const size_t w = s->w;
  std::vector<uint64_t>& prefix = s->prefix;
  std::vector<uint32_t>& number = *s->number;
  std::vector<std::pair<uint64_t, uint32_t>> items;
  std::vector<std::pair<uint32_t, uint32_t>> stillTied;
  std::vector<uint32_t> slots;
  for (size_t at = 8; at < w && !tied.empty(); at += 8) {
    if (varies[at / 8] == 0) continue;
    const int part = static_cast<int>(std::min<size_t>(8, w - at));
    slots.clear();
    for (const auto& range : tied) {
      for (uint32_t q = range.first; q < range.second; ++q) slots.push_back(q);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
      prefix[slots[i]] = s->WordOf(number[slots[i]], at, part);
    }
    stillTied.clear();
    for (const auto& range : tied) {
      uint32_t q = range.first + 1;
      while (q < range.second && prefix[q] == prefix[range.first]) ++q;
      if (q == range.second) {  // still one key so far
        stillTied.push_back(range);
        continue;
      }
      // The numbers are in order within each word's ties.
      items.clear();
      for (q = range.first; q < range.second; ++q) items.emplace_back(prefix[q], number[q]);
      std::sort(items.begin(), items.end());
      for (q = range.first; q < range.second; ++q) {
        prefix[q] = items[q - range.first].first;
        number[q] = items[q - range.first].second;
      }
      for (q = range.first; q < range.second;) {
        uint32_t end = q + 1;
        while (end < range.second && prefix[end] == prefix[q]) ++end;
        begins[q] = 1;
        if (end - q > 1) stillTied.emplace_back(q, end);
        q = end;
      }
    }
    tied.swap(stillTied);
  }
}

// The groups where later words vary. The ranges tied on their first eight bytes are
// told apart each on its own, so spans of them in parallel. Returns the first slot of
// each group.
std::vector<uint32_t> BreakTies(const std::vector<uint8_t>& varies, SortState<uint64_t>* s) {
  const uint32_t total = s->total;
  const std::vector<uint64_t>& prefix = s->prefix;
  std::vector<uint8_t> begins(total, 0);
  std::vector<std::pair<uint32_t, uint32_t>> tied;  // slot ranges of equal prefixes
  for (uint32_t p = 0; p < total;) {
    uint32_t end = p + 1;
    while (end < total && prefix[end] == prefix[p]) ++end;
    begins[p] = 1;
    if (end - p > 1) tied.emplace_back(p, end);
    p = end;
  }
  // Span t takes the ranges that start in its share of the slots.
  const unsigned tasks = tied.empty() ? 1 : s->tasks;
  std::vector<size_t> firstRange(tasks + 1, tied.size());
  for (unsigned t = 0; t < tasks; ++t) {
    const uint32_t slot = static_cast<uint32_t>(uint64_t{total} * t / tasks);
    firstRange[t] = static_cast<size_t>(
        std::lower_bound(tied.begin(), tied.end(), std::make_pair(slot, uint32_t{0})) -
        tied.begin());
  }
  // A few thousand ranges at a time, so that what a span holds stays small beside
  // the sort's arrays and there are still enough fetches to overlap.
  constexpr size_t kRangesAtOnce = 4096;
  InParallel(tasks, [&](unsigned t) {
    for (size_t r = firstRange[t]; r < firstRange[t + 1]; r += kRangesAtOnce) {
      const size_t end = std::min(firstRange[t + 1], r + kRangesAtOnce);
      BreakTiesIn(
          varies,
          std::vector<std::pair<uint32_t, uint32_t>>(tied.begin() + static_cast<ptrdiff_t>(r),
                                                     tied.begin() + static_cast<ptrdiff_t>(end)),
          s, begins.data());
    }
  });
  // Sized for the caller's closing entry too.
  size_t groups = 0;
  for (uint32_t p = 0; p < total; ++p) groups += begins[p];
  std::vector<uint32_t> groupStart;
  groupStart.reserve(groups + 1);
  for (uint32_t p = 0; p < total; ++p) {
    if (begins[p] != 0) groupStart.push_back(p);
  }
  return groupStart;
}

// The sort on numbers of type `Prefix`: 64-bit ones, or 32-bit ones for keys of four
// bytes or fewer, which have no later words.
template <typename Prefix>
SortedKeys SortWith(const uint8_t* keys, int width, uint32_t total,
                    const TrimmedKeys* trimmed = nullptr) {
  SortedKeys sorted;
  SortState<Prefix> state(keys, width, total, &sorted.number);
  if (trimmed != nullptr) {
    state.start = trimmed->start;
    state.length = trimmed->length;
  }
  const KeySurvey survey = ReadPrefixes(&state);
  std::vector<uint16_t> ranks;
  RunPasses(PlanRadixPasses(survey.seen.data(), state.PrefixBytes(), kMaxBuckets, &ranks), &state);
  bool anyVaries = false;
  for (uint8_t v : survey.varies) anyVaries = anyVaries || v != 0;
  if constexpr (sizeof(Prefix) == sizeof(uint64_t)) {
    if (anyVaries) {
      sorted.groupStart = BreakTies(survey.varies, &state);
      return sorted;
    }
  }
  sorted.groupStart = GroupStartsByPrefix(state);
  return sorted;
}

}  // namespace

SortedKeys SortByKey(const uint8_t* keys, int width, uint32_t total) {
  return width <= 4 ? SortWith<uint32_t>(keys, width, total)
                    : SortWith<uint64_t>(keys, width, total);
}

SortedKeys SortByKey(const TrimmedKeys& keys, uint32_t total) {
  return keys.width <= 4 ? SortWith<uint32_t>(keys.bytes, keys.width, total, &keys)
                         : SortWith<uint64_t>(keys.bytes, keys.width, total, &keys);
}

}  // namespace teskar
