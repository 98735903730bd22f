// The in-memory replay of the one-at-a-time insertion. Steps:
//  1. Order the entry numbers by (key, number): runs of equal keys become ranges of
//     slots, each holding its entries in insertion order. Keys that arrive in order
//     (an index on the table's own key) need no sort; others go through an LSD radix
//     sort on their first eight bytes, which packs byte positions with few distinct
//     values into one pass, and a comparison sort only among entries whose first
//     eight bytes agree but whose keys differ.
//  2. Replay the insertions in order, keeping per run how many of its entries are
//     present and the sums of those counts over the runs before it. This gives
//     (count, L, E) for each insertion, and from it the offset within its run at
//     which the entry went in.
//  3. Each run's offsets are a sequence of insert-at-position operations, carried out
//     on an array for runs of moderate length; for longer ones they are replayed
//     backwards: the last entry sits at its offset among all slots, the one before it
//     at its offset among the slots still free, and so on (a Fenwick "k-th free
//     slot"); the entries that were in the file before fill the slots left over.
// Everything after the sort walks its arrays in order or touches one small table per
// run: random access into arrays of the size of the index is what costs the time.

#include "navdb/index_order.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "foundation/cpu_features.h"
#include "foundation/worker_pool.h"
#include "navdb/db_index_header.h"

namespace {

// Runs up to this length are resolved by moving entries in an array.
constexpr uint32_t kArrayRun = 4096;
// The most buckets one radix pass may use; byte positions are packed into one pass
// while the product of their numbers of distinct values stays within it. Names hold
// some 60 to 90 distinct bytes per position, so this takes two positions per pass.
constexpr uint32_t kMaxBuckets = 8192;

// Counts over 0..n-1 with prefix sums and "k-th one" in O(log n).
class Fenwick {
 public:
  Fenwick() : tree_(1, 0) {}
  // Counts taken from `counts`, in linear time.
  explicit Fenwick(const std::vector<uint32_t>& counts) : tree_(counts.size() + 1, 0) {
    const size_t n = counts.size();
    for (size_t i = 1; i <= n; ++i) {
      tree_[i] += counts[i - 1];
      const size_t parent = i + (i & (~i + 1));
      if (parent <= n) tree_[parent] += tree_[i];
    }
  }
  // Every count one, in linear time.
  void SetAllOnes(uint32_t n) {
    tree_.resize(size_t{n} + 1);
    for (size_t i = 1; i <= n; ++i) tree_[i] = static_cast<uint32_t>(i & (~i + 1));
  }

  void Add(uint32_t index, uint32_t delta) {
    const size_t n = tree_.size() - 1;
    for (size_t i = size_t{index} + 1; i <= n; i += i & (~i + 1)) tree_[i] += delta;
  }
  // Sum of the counts of 0..index-1.
  uint32_t Prefix(uint32_t index) const {
    uint32_t sum = 0;
    for (size_t i = index; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  // The index whose count is one and before which exactly k counts stand.
  // REQUIRES: counts are 0 or 1 and more than k of them are one.
  uint32_t FindKth(uint32_t k) const {
    const size_t n = tree_.size() - 1;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    size_t pos = 0;
    uint32_t remaining = k + 1;
    for (; step > 0; step /= 2) {
      if (pos + step <= n && tree_[pos + step] < remaining) {
        pos += step;
        remaining -= tree_[pos];
      }
    }
    return static_cast<uint32_t>(pos);
  }

 private:
  std::vector<uint32_t> tree_;  // 1-based
};

// Entries present per run, and how many are present in all runs before a given one,
// kept in three tiers: the runs before it in its block of 32 runs, the blocks before
// its block in its group of 32 blocks, and the groups before its group (a Fenwick
// tree over groups). A query reads one value per tier, none waiting on another; an
// update adds one to the tails of two fixed 32-wide rows, which compiles to a few
// vector additions, and walks a tree small enough to stay in cache.
class RunCounts {
 public:
  // The counts `present` (one per run) in place, as adding each one would leave them
  // for every query; the rows past the last run are never read.
  explicit RunCounts(const std::vector<uint32_t>& present)
      : RunCounts(present.data(), present.size()) {}
  RunCounts(const uint32_t* present, size_t runs)
      : count_(present, present + runs),
        inBlock_(Rounded(runs), 0),
        inGroup_(Rounded(Rounded(runs) / kRow), 0) {
    std::vector<uint32_t> blockTotals(inBlock_.size() / kRow, 0);
    for (size_t r = 0; r < runs; ++r) {
      const size_t block = r / kRow;
      inBlock_[r] = blockTotals[block];
      blockTotals[block] += present[r];
    }
    std::vector<uint32_t> groupTotals(inBlock_.size() / (kRow * kRow) + 1, 0);
    for (size_t b = 0; b < blockTotals.size(); ++b) {
      const size_t group = b / kRow;
      inGroup_[b] = groupTotals[group];
      groupTotals[group] += blockTotals[b];
    }
    groups_ = Fenwick(groupTotals);
  }

  uint32_t Count(uint32_t run) const { return count_[run]; }
  uint32_t Before(uint32_t run) const {
    return inBlock_[run] + inGroup_[run / kRow] + groups_.Prefix(run / (kRow * kRow));
  }
  void Add(uint32_t run) {
    ++count_[run];
    AddToTail(inBlock_.data() + run / kRow * kRow, run % kRow);
    const uint32_t block = run / kRow;
    AddToTail(inGroup_.data() + block / kRow * kRow, block % kRow);
    groups_.Add(run / (kRow * kRow), 1);
  }

 private:
  static constexpr uint32_t kRow = 32;
  static size_t Rounded(size_t n) { return (n + kRow - 1) / kRow * kRow + kRow; }
  // One to every element of the row after `at`.
  static void AddToTail(uint32_t* row, uint32_t at) {
    for (uint32_t j = 0; j < kRow; ++j) row[j] += static_cast<uint32_t>(j > at);
  }

  std::vector<uint32_t> count_;
  std::vector<uint32_t> inBlock_;
  std::vector<uint32_t> inGroup_;
  Fenwick groups_;
};

// `n` bytes (at most 8) from `p` as a big-endian number, zeros after them.
inline uint64_t LoadBigEndian(const uint8_t* p, int n) {
  uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  switch (n) {  // constant sizes, so each copy is a plain load
    case 8:
      memcpy(bytes, p, 8);
      break;
    case 7:
      memcpy(bytes, p, 7);
      break;
    case 6:
      memcpy(bytes, p, 6);
      break;
    case 5:
      memcpy(bytes, p, 5);
      break;
    case 4:
      memcpy(bytes, p, 4);
      break;
    case 3:
      memcpy(bytes, p, 3);
      break;
    case 2:
      memcpy(bytes, p, 2);
      break;
    case 1:
      memcpy(bytes, p, 1);
      break;
    default:
      break;
  }
  uint64_t v;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(&v, bytes, 8);
  v = __builtin_bswap64(v);
#else
  v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | bytes[i];
#endif
  return v;
}

// The first eight key bytes as one big-endian number with every byte's sign bit
// flipped: comparing two such numbers compares those bytes as signed values. Bytes
// after a shorter key read the same in every key, so they do not disturb the order.
inline uint64_t KeyPrefix(const uint8_t* key, int width) {
  const int n = width < 8 ? width : 8;
  return LoadBigEndian(key, n) ^ 0x8080808080808080ull;
}

std::atomic<unsigned> layoutThreadLimit{0};

// Processors one layout may use beside the others that a rebuild runs at once.
unsigned LayoutThreads() {
  const unsigned limit = layoutThreadLimit.load();
  if (limit > 0) return limit;
  const unsigned processors = std::thread::hardware_concurrency();
  return processors >= 12 ? 8 : processors >= 8 ? 4 : processors >= 4 ? 2 : 1;
}

// Runs work(0) .. work(parts - 1) on up to LayoutThreads() threads, the calling one
// among them, and returns when all are done (foundation/worker_pool.h).
void SideBySide(unsigned parts, const std::function<void(unsigned)>& work) {
  SharedWorkers().Run(parts, work, LayoutThreads());
}

// Parts for work that splits anywhere: a few per thread, so that a thread held up
// on a slow processor leaves its share to the others.
unsigned FineParts(uint32_t total) { return total >= (1u << 16) ? LayoutThreads() * 4 : 1; }

// Shares the runs out in `parts` stretches of consecutive runs holding about equal
// numbers of slots: stretch t is runs firstRun[t] .. firstRun[t + 1] - 1, and the
// last element is the number of runs. `runStart` ends with the number of slots.
std::vector<uint32_t> RunsBySlots(const std::vector<uint32_t>& runStart, unsigned parts) {
  const uint32_t runs = static_cast<uint32_t>(runStart.size() - 1);
  const uint32_t total = runStart.back();
  std::vector<uint32_t> firstRun(parts + 1, runs);
  firstRun[0] = 0;
  if (runs == 0) return firstRun;
  for (unsigned t = 1; t < parts; ++t) {
    const uint32_t slot = static_cast<uint32_t>(uint64_t{total} * t / parts);
    const uint32_t r = static_cast<uint32_t>(
        std::upper_bound(runStart.begin(), runStart.end() - 1, slot) - runStart.begin() - 1);
    firstRun[t] = std::max(firstRun[t - 1], r);
  }
  return firstRun;
}

// One LSD pass: its bucket of a prefix is the sum of the values' contributions at
// the byte positions it covers.
struct RadixPass {
  int shifts[8];
  const uint16_t* contribution[8];
  int positions = 0;
  uint32_t buckets = 1;

  uint32_t Bucket(uint64_t prefix) const {
    uint32_t d = 0;
    for (int k = 0; k < positions; ++k) d += contribution[k][(prefix >> shifts[k]) & 0xFF];
    return d;
  }
};

struct SortedKeys {
  std::vector<uint32_t> number;    // entry numbers by (key, number)
  std::vector<uint32_t> runStart;  // first slot of each run of equal keys
};

SortedKeys SortByKey(const uint8_t* keys, int width, uint32_t total) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  SortedKeys sorted;
  std::vector<uint64_t> prefix(total);
  std::vector<uint32_t>& number = sorted.number;
  number.resize(total);
  // Large sorts work in consecutive chunks side by side; each chunk's entries keep
  // their order within every bucket, and the chunks theirs, so the sort stays stable.
  const unsigned parts = FineParts(total);
  std::vector<uint32_t> bound(parts + 1);
  for (unsigned t = 0; t <= parts; ++t)
    bound[t] = static_cast<uint32_t>(uint64_t{total} * t / parts);
  // Which values occur at each byte position (plain stores, so that runs of one
  // value do not chain each update to the one before as counting would), and which
  // of the later eight-byte words differ from the first key's: words that hold the
  // same bytes in every key (text fields padded with zeros) can tell no entries apart.
  const int bytes = width < 8 ? (width > 0 ? width : 0) : 8;
  const size_t words = w > 8 && total > 0 ? (w - 1) / 8 : 0;  // words after the first
  std::vector<uint64_t> firstWords(words);
  for (size_t k = 0; k < words; ++k) {
    const size_t at = 8 * (k + 1);
    firstWords[k] = KeyPrefix(keys + at, static_cast<int>(std::min<size_t>(8, w - at)));
  }
  std::vector<std::vector<uint8_t>> seenBy(parts, std::vector<uint8_t>(8 * 256, 0));
  std::vector<std::vector<uint64_t>> differBy(parts, std::vector<uint64_t>(words, 0));
  SideBySide(parts, [&](unsigned t) {
    uint8_t* seen = seenBy[t].data();
    uint64_t* differ = differBy[t].data();
    for (uint32_t n = bound[t]; n < bound[t + 1]; ++n) {
      const uint8_t* key = keys + n * w;
      const uint64_t p = KeyPrefix(key, width);
      prefix[n] = p;
      number[n] = n;
      for (int b = 0; b < bytes; ++b)
        seen[static_cast<size_t>(b) * 256 + ((p >> (56 - 8 * b)) & 0xFF)] = 1;
      for (size_t k = 0; k < words; ++k) {
        const size_t at = 8 * (k + 1);
        const int part = static_cast<int>(std::min<size_t>(8, w - at));
        differ[k] |= KeyPrefix(key + at, part) ^ firstWords[k];
      }
    }
  });
  std::vector<uint8_t> seen(8 * 256, 0);
  std::vector<uint8_t> varies(words + 1, 0);  // by word, the first one left out
  for (unsigned t = 0; t < parts; ++t) {
    for (size_t i = 0; i < seen.size(); ++i) seen[i] |= seenBy[t][i];
    for (size_t k = 0; k < words; ++k) varies[k + 1] |= differBy[t][k] != 0 ? 1 : 0;
  }
  // Ranks of the values at each position, scaled for the pass that covers it;
  // positions holding a single value need no pass.
  std::vector<uint16_t> contribution(8 * 256, 0);
  std::vector<RadixPass> passes;
  for (int b = bytes - 1; b >= 0; --b) {
    uint32_t distinct = 0;
    for (int v = 0; v < 256; ++v) distinct += seen[static_cast<size_t>(b) * 256 + v];
    if (distinct < 2) continue;
    if (passes.empty() || passes.back().buckets * distinct > kMaxBuckets) passes.emplace_back();
    RadixPass& pass = passes.back();
    uint16_t* table = contribution.data() + static_cast<size_t>(b) * 256;
    uint32_t rank = 0;
    for (int v = 0; v < 256; ++v) {
      if (seen[static_cast<size_t>(b) * 256 + v] != 0)
        table[v] = static_cast<uint16_t>(rank++ * pass.buckets);
    }
    pass.shifts[pass.positions] = 56 - 8 * b;
    pass.contribution[pass.positions] = table;
    ++pass.positions;
    pass.buckets *= distinct;
  }
  if (!passes.empty()) {
    std::vector<uint64_t> prefixOut(total);
    std::vector<uint32_t> numberOut(total);
    // next[t][d]: where chunk t puts its next entry of bucket d.
    std::vector<std::vector<uint32_t>> next(parts);
    for (const RadixPass& pass : passes) {
      SideBySide(parts, [&](unsigned t) {
        next[t].assign(pass.buckets, 0);
        uint32_t* count = next[t].data();
        for (uint32_t n = bound[t]; n < bound[t + 1]; ++n) ++count[pass.Bucket(prefix[n])];
      });
      uint32_t at = 0;
      for (uint32_t d = 0; d < pass.buckets; ++d) {
        for (unsigned t = 0; t < parts; ++t) {
          const uint32_t size = next[t][d];
          next[t][d] = at;
          at += size;
        }
      }
      SideBySide(parts, [&](unsigned t) {
        uint32_t* to = next[t].data();
        for (uint32_t n = bound[t]; n < bound[t + 1]; ++n) {
          const uint32_t slot = to[pass.Bucket(prefix[n])]++;
          prefixOut[slot] = prefix[n];
          numberOut[slot] = number[n];
        }
      });
      prefix.swap(prefixOut);
      number.swap(numberOut);
    }
  }
  // Runs by the first eight bytes. Entries that agree there are told apart by the
  // following eight-byte words of their keys that vary, fetched for all entries still
  // tied in one sweep per word (the prefixes' room holds them), so that the fetches
  // from the scattered keys overlap instead of waiting on each other.
  bool anyVaries = false;
  for (uint8_t v : varies) anyVaries = anyVaries || v != 0;
  if (!anyVaries) {
    // The first eight bytes decide: a run starts wherever the prefix changes, found
    // chunk by chunk side by side.
    std::vector<std::vector<uint32_t>> starts(parts);
    SideBySide(parts, [&](unsigned t) {
      std::vector<uint32_t>& mine = starts[t];
      mine.resize(bound[t + 1] - bound[t]);
      size_t found = 0;
      for (uint32_t p = bound[t]; p < bound[t + 1]; ++p) {
        mine[found] = p;
        found += (p == 0 || prefix[p] != prefix[p - 1]) ? 1 : 0;
      }
      mine.resize(found);
    });
    size_t runs = 0;
    for (const std::vector<uint32_t>& mine : starts) runs += mine.size();
    sorted.runStart.reserve(runs + 1);
    for (std::vector<uint32_t>& mine : starts) {
      sorted.runStart.insert(sorted.runStart.end(), mine.begin(), mine.end());
      std::vector<uint32_t>().swap(mine);
    }
    return sorted;
  }
  std::vector<uint8_t> begins(total, 0);
  std::vector<std::pair<uint32_t, uint32_t>> tied;  // slot ranges of equal keys so far
  for (uint32_t p = 0; p < total;) {
    uint32_t end = p + 1;
    while (end < total && prefix[end] == prefix[p]) ++end;
    begins[p] = 1;
    if (end - p > 1) tied.emplace_back(p, end);
    p = end;
  }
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
    const uint8_t* base = keys + at;
    for (size_t i = 0; i < slots.size(); ++i) {
      prefix[slots[i]] = KeyPrefix(base + number[slots[i]] * w, part);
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
  for (uint32_t p = 0; p < total; ++p) {
    if (begins[p] != 0) sorted.runStart.push_back(p);
  }
  return sorted;
}

// The search itself. The probes' outcomes follow no pattern a branch predictor could
// learn, so the narrowing is written as selects; only leaving the loop is a branch.
inline int64_t EqualRunOffsetOf(int64_t count, int64_t less, int64_t equal) {
  int64_t lo = 0;
  int64_t hi = count - 1;
  int64_t pos = 0;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) >> 1;
    const bool right = mid < less;          // the probed key is smaller
    const bool left = mid >= less + equal;  // the probed key is greater
    pos = right ? mid + 1 : mid;
    if (!right && !left) break;  // an equal key: in front of it
    lo = right ? mid + 1 : lo;
    hi = left ? mid - 1 : hi;
  }
  return pos - less;
}

// The searches of one batch, lane by lane: each lane narrows [lo, hi] while it is
// live (all ones) and, on meeting an equal entry, keeps the probed position in pos
// and stops (live 0).
constexpr int kLanes = 32;
struct SearchLanes {
  alignas(64) uint32_t lo[kLanes];
  alignas(64) uint32_t hi[kLanes];
  alignas(64) uint32_t less[kLanes];  // entries with a smaller key
  alignas(64) uint32_t end[kLanes];   // less + equal
  alignas(64) uint32_t pos[kLanes];
  alignas(64) uint32_t live[kLanes];
};

// Up to `steps` steps of every lane, fewer once no lane is live. The steps are
// selects on whole lanes, so the compiler turns each into a few vector operations of
// whatever width the instance below is built for.
#if defined(__GNUC__)
#define NAVDB_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define NAVDB_ALWAYS_INLINE inline
#endif
NAVDB_ALWAYS_INLINE void StepLanes(SearchLanes* l, int steps) {
  for (int step = 0; step < steps; ++step) {
    uint32_t any = 0;
    for (int k = 0; k < kLanes; ++k) {
      const uint32_t mid = (l->lo[k] + l->hi[k]) >> 1;
      const uint32_t right = 0u - static_cast<uint32_t>(mid < l->less[k]);
      const uint32_t left = 0u - static_cast<uint32_t>(mid >= l->end[k]);
      const uint32_t hit = l->live[k] & ~right & ~left;
      l->pos[k] = (l->pos[k] & ~hit) | (mid & hit);
      const uint32_t live = l->live[k] & ~hit;
      l->live[k] = live;
      l->lo[k] += (mid + 1 - l->lo[k]) & live & right;
      l->hi[k] += (mid - 1 - l->hi[k]) & live & left;
      any |= live;
    }
    if (any == 0) return;
  }
}

void StepLanesPortable(SearchLanes* l, int steps) { StepLanes(l, steps); }
#if defined(__GNUC__) && defined(__x86_64__)
#define NAVDB_WIDE_LANES 1
__attribute__((target("avx2"))) void StepLanesAvx2(SearchLanes* l, int steps) {
  StepLanes(l, steps);
}
__attribute__((target("avx512f,prefer-vector-width=512"))) void StepLanesAvx512(SearchLanes* l,
                                                                                int steps) {
  StepLanes(l, steps);
}
#endif

using StepKernel = void (*)(SearchLanes*, int);
StepKernel ChooseStepKernel() {
#if defined(NAVDB_WIDE_LANES)
  const CpuFeatures& cpu = TheCpuFeatures();
  if (cpu.avx512f) return StepLanesAvx512;
  if (cpu.avx2) return StepLanesAvx2;
#endif
  return StepLanesPortable;
}

// Chosen once: batches on several threads share the choice.
StepKernel StepKernelOfThisProcessor() {
  static const StepKernel kernel = ChooseStepKernel();
  return kernel;
}

// Insertions whose offsets are wanted, gathered so that many searches run side by
// side: each search is a chain of dependent steps whose outcomes follow no pattern,
// and stepping independent ones together as vectors keeps the processor busy.
class OffsetBatch {
 public:
  explicit OffsetBatch(uint32_t* out) : out_(out), kernel_(StepKernelOfThisProcessor()) {}
  ~OffsetBatch() { Flush(); }

  // The offset of an insertion into `count` entries of which `less` are smaller and
  // `equal` (2 or more) equal goes to out[index].
  void Add(uint32_t count, uint32_t less, uint32_t equal, uint32_t index) {
    lanes_.lo[size_] = 0;
    lanes_.hi[size_] = count - 1;
    lanes_.less[size_] = less;
    lanes_.end[size_] = less + equal;
    lanes_.pos[size_] = 0;
    lanes_.live[size_] = ~0u;
    count_[size_] = count;
    index_[size_] = index;
    maxCount_ = std::max(maxCount_, count);
    if (++size_ == kLanes) Flush();
  }

  void Flush() {
    if (size_ == 0) return;
    for (int k = size_; k < kLanes; ++k) {  // idle lanes: settled at once
      lanes_.lo[k] = 0;
      lanes_.hi[k] = 1;
      lanes_.less[k] = 0;
      lanes_.end[k] = 2;
      lanes_.pos[k] = 0;
      lanes_.live[k] = ~0u;
    }
    // With two or more equal entries the search meets one of them before its range
    // empties, within one step per bit of the count.
    int steps = 1;
    while (steps < 33 && (maxCount_ >> (steps - 1)) > 1) ++steps;
    kernel_(&lanes_, steps + 1);
    for (int k = 0; k < size_; ++k) {
      out_[index_[k]] = lanes_.live[k] == 0
                            ? lanes_.pos[k] - lanes_.less[k]
                            : static_cast<uint32_t>(EqualRunOffsetOf(
                                  count_[k], lanes_.less[k], lanes_.end[k] - lanes_.less[k]));
    }
    size_ = 0;
    maxCount_ = 0;
  }

 private:
  uint32_t* out_;
  StepKernel kernel_;
  int size_ = 0;
  uint32_t maxCount_ = 0;
  SearchLanes lanes_;
  uint32_t count_[kLanes];
  uint32_t index_[kLanes];
};

// Scratch space for resolving runs, reused from run to run.
struct RunScratch {
  std::vector<uint32_t> order;
  std::vector<int32_t> values;
  Fenwick freeSlots;
};

// Puts the payloads of one run into their final order in place. The run holds its
// entries in insertion order, the `kept` entries of the file first; offsets[k] (or
// 0 when `offsets` is null) is the offset at which entry k went into the run.
void ResolveRun(int32_t* payload, uint32_t size, uint32_t kept, const uint32_t* offsets,
                RunScratch* scratch) {
  std::vector<uint32_t>& order = scratch->order;
  order.resize(size);
  if (size <= kArrayRun) {
    for (uint32_t k = 0; k < kept; ++k) order[k] = k;
    for (uint32_t k = kept; k < size; ++k) {
      const uint32_t at = offsets != nullptr ? offsets[k] : 0;
      memmove(order.data() + at + 1, order.data() + at, sizeof(uint32_t) * (k - at));
      order[at] = k;
    }
  } else {
    constexpr uint32_t kFree = UINT32_MAX;
    std::fill(order.begin(), order.end(), kFree);
    scratch->freeSlots.SetAllOnes(size);
    for (uint32_t k = size; k-- > kept;) {
      const uint32_t slot = scratch->freeSlots.FindKth(offsets != nullptr ? offsets[k] : 0);
      scratch->freeSlots.Add(slot, UINT32_MAX);  // minus one
      order[slot] = k;
    }
    uint32_t next = 0;
    for (uint32_t& slot : order) {
      if (slot == kFree) slot = next++;
    }
  }
  std::vector<int32_t>& values = scratch->values;
  values.resize(size);
  for (uint32_t k = 0; k < size; ++k) values[k] = payload[order[k]];
  memcpy(payload, values.data(), sizeof(int32_t) * size);
}

// Runs of keys that stand for numbers below 65536: one count per number, the runs in
// the numbers' order, each carrying the key of its first entry.
void RunsFromCodes(const uint16_t* codes, uint32_t total, IndexLayout* layout, uint32_t* runOf) {
  constexpr uint32_t kCodes = 65536;
  std::vector<uint32_t> size(kCodes, 0);
  std::vector<uint32_t> first(kCodes, 0);
  for (uint32_t n = 0; n < total; ++n) {
    if (size[codes[n]]++ == 0) first[codes[n]] = n;
  }
  uint32_t slot = 0;
  uint32_t runs = 0;
  std::vector<uint32_t>& run = size;  // each count, once read, becomes its run number
  for (uint32_t c = 0; c < kCodes; ++c) {
    if (size[c] == 0) continue;
    layout->runStart.push_back(slot);
    layout->runKey.push_back(first[c]);
    slot += size[c];
    run[c] = runs++;
  }
  layout->runStart.push_back(slot);
  for (uint32_t n = 0; n < total; ++n) runOf[n] = run[codes[n]];
}

// Chunks for replaying `insertions` into `runs` runs: one unless there are enough
// insertions to share out and few enough runs that each chunk's counts (some 16
// bytes per run) stay small beside the entries.
// Insertions (and runs, a quarter of it) from which a replay is shared out at all.
constexpr uint32_t kLeastShared = 1 << 16;

unsigned ReplayParts(uint32_t insertions, uint32_t runs) {
  unsigned parts = insertions >= kLeastShared ? LayoutThreads() : 1;
  while (parts > 1 && uint64_t{runs} * parts * 4 > insertions) --parts;
  return parts;
}

// Replays the insertions in consecutive chunks side by side: each chunk starts from
// the counts that the entries before it leave, so its placements and offsets are
// those of the replay in one go, and its slots are its own. Costs some 16 bytes per
// run and chunk, hence for tables with few runs.
void ReplayByChunks(const std::vector<uint32_t>& runOf, uint32_t existing, const int32_t* from,
                    IndexLayout* layout, std::vector<uint32_t> present, unsigned parts,
                    std::vector<uint32_t>* offsets) {
  const uint32_t total = static_cast<uint32_t>(runOf.size());
  const std::vector<uint32_t>& runStart = layout->runStart;
  const uint32_t runs = static_cast<uint32_t>(runStart.size() - 1);
  int32_t* placed = layout->payload.data();
  std::vector<uint32_t> bound(parts + 1);
  for (unsigned t = 0; t <= parts; ++t) {
    bound[t] = existing + static_cast<uint32_t>(uint64_t{total - existing} * t / parts);
  }
  std::vector<std::vector<uint32_t>> startCounts(parts);
  startCounts[0] = std::move(present);
  if (parts > 1) {
    for (unsigned t = 1; t < parts; ++t) startCounts[t].assign(runs, 0);
    SideBySide(parts - 1, [&](unsigned t) {  // each chunk's arrivals, but the last one's
      for (uint32_t n = bound[t]; n < bound[t + 1]; ++n) ++startCounts[t + 1][runOf[n]];
    });
    for (unsigned t = 1; t < parts; ++t) {
      for (uint32_t r = 0; r < runs; ++r) startCounts[t][r] += startCounts[t - 1][r];
    }
  }
  SideBySide(parts, [&](unsigned t) {
    RunCounts counts(startCounts[t]);
    std::vector<uint32_t>().swap(startCounts[t]);
    OffsetBatch batch(offsets->data());
    for (uint32_t n = bound[t]; n < bound[t + 1]; ++n) {
      const uint32_t r = runOf[n];
      const uint32_t equal = counts.Count(r);
      const uint32_t slot = runStart[r] + equal;
      placed[slot] = from[n];
      if (equal >= 2) batch.Add(n, counts.Before(r), equal, slot);
      counts.Add(r);
    }
  });
}

// Replays the insertions with the runs shared out in consecutive ranges of about
// equal numbers of slots, one range per thread. Every thread walks all insertions in
// order but keeps counts only for its own runs: what the runs before its range hold
// at any time is one running count, since they all have smaller keys. The counts
// over all threads take the room of one replay's.
void ReplayByRunRanges(const std::vector<uint32_t>& runOf, uint32_t existing, const int32_t* from,
                       IndexLayout* layout, const std::vector<uint32_t>& present,
                       std::vector<uint32_t>* offsets) {
  const uint32_t total = static_cast<uint32_t>(runOf.size());
  const std::vector<uint32_t>& runStart = layout->runStart;
  int32_t* placed = layout->payload.data();
  const unsigned parts = LayoutThreads();
  const std::vector<uint32_t> firstRun = RunsBySlots(runStart, parts);
  SideBySide(parts, [&](unsigned t) {
    const uint32_t lo = firstRun[t];
    const uint32_t span = firstRun[t + 1] - lo;
    if (span == 0) return;
    RunCounts counts(present.data() + lo, span);
    uint32_t lower = 0;  // entries present in the runs before the range
    for (uint32_t r = 0; r < lo; ++r) lower += present[r];
    OffsetBatch batch(offsets->data());
    for (uint32_t n = existing; n < total; ++n) {
      const uint32_t r = runOf[n];
      lower += static_cast<uint32_t>(r < lo);
      const uint32_t own = r - lo;  // wraps for runs before the range
      if (own >= span) continue;
      const uint32_t equal = counts.Count(own);
      const uint32_t slot = runStart[r] + equal;
      placed[slot] = from[n];
      if (equal >= 2) batch.Add(n, lower + counts.Before(own), equal, slot);
      counts.Add(own);
    }
  });
}

// Replays the insertions in their order, given the run of every entry and the runs'
// slots (layout->runStart). Each entry goes to the next free slot of its run, so that
// a run holds its entries in the order they arrived, the file's own first; the
// payloads land there (moved out of `payload`). `kept` gets each run's entries from
// the file, when there are any, and `offsets`, by slot, the offset within its run at
// which each entry went in, unless no run reaches three entries (every offset 0).
void ReplayInsertions(const std::vector<uint32_t>& runOf, uint32_t existing,
                      std::vector<int32_t>* payload, IndexLayout* layout,
                      std::vector<uint32_t>* kept, std::vector<uint32_t>* offsets) {
  const uint32_t total = static_cast<uint32_t>(runOf.size());
  const std::vector<uint32_t>& runStart = layout->runStart;
  const uint32_t runs = static_cast<uint32_t>(runStart.size() - 1);
  uint32_t longest = 0;
  for (uint32_t r = 0; r < runs; ++r) longest = std::max(longest, runStart[r + 1] - runStart[r]);
  layout->payload.resize(total);
  int32_t* placed = layout->payload.data();
  const int32_t* from = payload->data();
  // The file's own entries are all present before the first insertion.
  std::vector<uint32_t> present(runs, 0);
  for (uint32_t n = 0; n < existing; ++n) {
    const uint32_t r = runOf[n];
    placed[runStart[r] + present[r]++] = from[n];
  }
  if (existing > 0) *kept = present;
  if (longest < 3) {
    // Every offset is 0: each entry just takes the next free slot of its run.
    for (uint32_t r = 0; r < runs; ++r) present[r] += runStart[r];
    for (uint32_t n = existing; n < total; ++n) placed[present[runOf[n]]++] = from[n];
  } else {
    offsets->assign(total, 0);
    const uint32_t insertions = total - existing;
    // Chunks need counts for every run each, so tables with many runs get fewer of
    // them than there are threads; ranges of runs then share the work out better,
    // unless some run is so long that one range would hold most of the work.
    const unsigned parts = ReplayParts(insertions, runs);
    const unsigned threads = LayoutThreads();
    if (parts < threads && insertions >= kLeastShared &&
        uint64_t{longest} * threads <= uint64_t{total} * 2) {
      ReplayByRunRanges(runOf, existing, from, layout, present, offsets);
    } else {
      ReplayByChunks(runOf, existing, from, layout, std::move(present), parts, offsets);
    }
  }
  std::vector<int32_t>().swap(*payload);
}

}  // namespace

void SetLayoutThreads(unsigned threads) { layoutThreadLimit.store(threads); }

int64_t EqualRunOffset(int64_t count, int64_t less, int64_t equal) {
  return EqualRunOffsetOf(count, less, equal);
}

bool KeysAscending(const uint8_t* keys, int width, uint32_t count) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  for (uint32_t i = 1; i < count; ++i) {
    if (CompareIndexKeys(keys + (i - 1) * w, keys + i * w, width) > 0) return false;
  }
  return true;
}

IndexLayout LayOutIndex(const uint8_t* keys, int width, uint32_t existing,
                        std::vector<int32_t> payload, const uint16_t* codes) {
  const uint32_t total = static_cast<uint32_t>(payload.size());
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  IndexLayout layout;
  if (existing > 0 && !KeysAscending(keys, width, existing)) {
    const std::vector<uint32_t> order = SimulatedIndexInsertionOrder(keys, width, existing, total);
    layout.runStart.resize(size_t{total} + 1);
    layout.payload.resize(total);
    for (uint32_t s = 0; s <= total; ++s) layout.runStart[s] = s;
    for (uint32_t s = 0; s < total; ++s) layout.payload[s] = payload[order[s]];
    layout.runKey = order;
    return layout;
  }

  const bool ascending = codes == nullptr && KeysAscending(keys, width, total);
  std::vector<uint32_t>& runStart = layout.runStart;
  std::vector<uint32_t> kept;     // per run, its entries from the file; only when any
  std::vector<uint32_t> offsets;  // by slot; empty when every offset is 0
  if (ascending) {
    for (uint32_t n = 0; n < total; ++n) {
      if (n == 0 || (w > 0 && memcmp(keys + (n - 1) * w, keys + n * w, w) != 0)) {
        runStart.push_back(n);
      }
    }
    layout.runKey = runStart;
    layout.payload = std::move(payload);
    runStart.push_back(total);
    const uint32_t runs = static_cast<uint32_t>(runStart.size() - 1);
    uint32_t longest = 0;
    for (uint32_t r = 0; r < runs; ++r) {
      longest = std::max(longest, runStart[r + 1] - runStart[r]);
      if (existing > 0) {
        const uint32_t start = runStart[r];
        kept.push_back(std::min(runStart[r + 1], std::max(start, existing)) - start);
      }
    }
    // Keys arriving in order: when a run's k-th entry arrives, every smaller key and
    // the run's first k entries are present, and nothing else. Only an insertion into
    // a run that already holds two entries can land anywhere but in front: with one
    // equal entry present the search can only meet that one.
    if (longest >= 3) {
      offsets.assign(total, 0);
      OffsetBatch batch(offsets.data());
      for (uint32_t r = 0; r < runs; ++r) {
        const uint32_t start = runStart[r];
        for (uint32_t n = std::max(start + 2, existing); n < runStart[r + 1]; ++n) {
          batch.Add(n, start, n - start, n);
        }
      }
    }
  } else {
    std::vector<uint32_t> runOf(total);  // the run of each entry, by number
    if (codes != nullptr) {
      RunsFromCodes(codes, total, &layout, runOf.data());
    } else {
      SortedKeys sorted = SortByKey(keys, width, total);
      runStart = std::move(sorted.runStart);
      const uint32_t runs = static_cast<uint32_t>(runStart.size());
      runStart.push_back(total);
      layout.runKey.resize(runs);
      // Stretches of runs side by side: each writes the runs of its own entries.
      const unsigned parts = FineParts(total);
      const std::vector<uint32_t> firstRun = RunsBySlots(runStart, parts);
      SideBySide(parts, [&](unsigned t) {
        for (uint32_t r = firstRun[t]; r < firstRun[t + 1]; ++r) {
          layout.runKey[r] = sorted.number[runStart[r]];
          for (uint32_t s = runStart[r]; s < runStart[r + 1]; ++s) runOf[sorted.number[s]] = r;
        }
      });
    }
    ReplayInsertions(runOf, existing, &payload, &layout, &kept, &offsets);
  }

  // Runs are resolved each on its own, so stretches of them side by side.
  const unsigned parts = FineParts(total);
  const std::vector<uint32_t> firstRun = RunsBySlots(runStart, parts);
  SideBySide(parts, [&](unsigned t) {
    RunScratch scratch;
    for (uint32_t r = firstRun[t]; r < firstRun[t + 1]; ++r) {
      const uint32_t start = runStart[r];
      const uint32_t size = runStart[r + 1] - start;
      if (size < 2) continue;
      ResolveRun(layout.payload.data() + start, size, kept.empty() ? 0 : kept[r],
                 offsets.empty() ? nullptr : offsets.data() + start, &scratch);
    }
  });
  return layout;
}

std::vector<uint32_t> IndexInsertionOrder(const uint8_t* keys, int width, uint32_t existing,
                                          uint32_t total) {
  std::vector<int32_t> numbers(total);
  for (uint32_t n = 0; n < total; ++n) numbers[n] = static_cast<int32_t>(n);
  const IndexLayout layout = LayOutIndex(keys, width, existing, std::move(numbers));
  return std::vector<uint32_t>(layout.payload.begin(), layout.payload.end());
}

std::vector<uint32_t> SimulatedIndexInsertionOrder(const uint8_t* keys, int width,
                                                   uint32_t existing, uint32_t total) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  std::vector<uint32_t> order;
  order.reserve(total);
  for (uint32_t n = 0; n < existing; ++n) order.push_back(n);
  for (uint32_t n = existing; n < total; ++n) {
    const uint8_t* key = keys + n * w;
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(order.size()) - 1;
    int64_t pos = 0;
    while (lo <= hi) {
      const int64_t mid = (lo + hi) / 2;
      const int c = CompareIndexKeys(key, keys + order[static_cast<size_t>(mid)] * w, width);
      if (c == 0) {
        pos = mid;
        break;
      }
      if (c < 0) {
        hi = mid - 1;
        pos = mid;
      } else {
        lo = mid + 1;
        pos = mid + 1;
      }
    }
    order.insert(order.begin() + pos, n);
  }
  return order;
}
