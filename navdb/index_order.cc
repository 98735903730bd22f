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
//
// The sort is in key_sort.h, the counts per run in run_counts.h, the offset searches
// in offset_search.h.

#include "navdb/index_order.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "navdb/db_index_header.h"
#include "navdb/key_sort.h"
#include "navdb/layout_threads.h"
#include "navdb/offset_search.h"
#include "navdb/run_counts.h"
#include "platform/thread_budget.h"

namespace {

// Runs up to this length are resolved by moving entries in an array.
constexpr uint32_t kArrayRun = 4096;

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
unsigned ReplayParts(uint32_t insertions, uint32_t runs) {
  unsigned parts = platform::ThreadsFor(platform::ParallelWork::kLayout, insertions);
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
    const unsigned threads = platform::ThreadsFor(platform::ParallelWork::kLayout, insertions);
    if (parts < threads && uint64_t{longest} * threads <= uint64_t{total} * 2) {
      ReplayByRunRanges(runOf, existing, from, layout, present, offsets);
    } else {
      ReplayByChunks(runOf, existing, from, layout, std::move(present), parts, offsets);
    }
  }
  std::vector<int32_t>().swap(*payload);
}

// What placing the entries leaves for resolving the runs: per run, its entries
// from the file (only when there are any), and by slot, the offset at which each
// entry went into its run (empty when every offset is 0).
struct Placed {
  std::vector<uint32_t> kept;
  std::vector<uint32_t> offsets;
};

// The layout of a file whose own entries are out of order: the insertion simulated
// on an array, every slot a run of its own.
IndexLayout SimulatedLayout(const uint8_t* keys, int width, uint32_t existing,
                            const std::vector<int32_t>& payload) {
  const uint32_t total = static_cast<uint32_t>(payload.size());
  IndexLayout layout;
  const std::vector<uint32_t> order = SimulatedIndexInsertionOrder(keys, width, existing, total);
  layout.runStart.resize(size_t{total} + 1);
  layout.payload.resize(total);
  for (uint32_t s = 0; s <= total; ++s) layout.runStart[s] = s;
  for (uint32_t s = 0; s < total; ++s) layout.payload[s] = payload[order[s]];
  layout.runKey = order;
  return layout;
}

// Keys arriving in order: the runs are where the keys change, each entry in the
// slot of its number. When a run's k-th entry arrives, every smaller key and the
// run's first k entries are present, and nothing else. Only an insertion into a run
// that already holds two entries can land anywhere but in front: with one equal
// entry present the search can only meet that one.
Placed PlaceAscending(const uint8_t* keys, int width, uint32_t existing,
                      std::vector<int32_t> payload, IndexLayout* layout) {
  const uint32_t total = static_cast<uint32_t>(payload.size());
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  std::vector<uint32_t>& runStart = layout->runStart;
  Placed placed;
  for (uint32_t n = 0; n < total; ++n) {
    if (n == 0 || (w > 0 && memcmp(keys + (n - 1) * w, keys + n * w, w) != 0)) {
      runStart.push_back(n);
    }
  }
  layout->runKey = runStart;
  layout->payload = std::move(payload);
  runStart.push_back(total);
  const uint32_t runs = static_cast<uint32_t>(runStart.size() - 1);
  uint32_t longest = 0;
  for (uint32_t r = 0; r < runs; ++r) {
    longest = std::max(longest, runStart[r + 1] - runStart[r]);
    if (existing > 0) {
      const uint32_t start = runStart[r];
      placed.kept.push_back(std::min(runStart[r + 1], std::max(start, existing)) - start);
    }
  }
  if (longest >= 3) {
    placed.offsets.assign(total, 0);
    OffsetBatch batch(placed.offsets.data());
    for (uint32_t r = 0; r < runs; ++r) {
      const uint32_t start = runStart[r];
      for (uint32_t n = std::max(start + 2, existing); n < runStart[r + 1]; ++n) {
        batch.Add(n, start, n - start, n);
      }
    }
  }
  return placed;
}

// The runs of keys in any order, from the sort (or from the codes that stand for
// the keys), and the run of every entry by number.
std::vector<uint32_t> GroupEntries(const uint8_t* keys, int width, uint32_t total,
                                   const uint16_t* codes, IndexLayout* layout) {
  std::vector<uint32_t> runOf(total);
  if (codes != nullptr) {
    RunsFromCodes(codes, total, layout, runOf.data());
    return runOf;
  }
  SortedKeys sorted = SortByKey(keys, width, total);
  std::vector<uint32_t>& runStart = layout->runStart;
  runStart = std::move(sorted.runStart);
  const uint32_t runs = static_cast<uint32_t>(runStart.size());
  runStart.push_back(total);
  layout->runKey.resize(runs);
  // Stretches of runs side by side: each writes the runs of its own entries.
  const unsigned parts = FineParts(total);
  const std::vector<uint32_t> firstRun = RunsBySlots(runStart, parts);
  SideBySide(parts, [&](unsigned t) {
    for (uint32_t r = firstRun[t]; r < firstRun[t + 1]; ++r) {
      layout->runKey[r] = sorted.number[runStart[r]];
      for (uint32_t s = runStart[r]; s < runStart[r + 1]; ++s) runOf[sorted.number[s]] = r;
    }
  });
  return runOf;
}

// Puts every run's payloads into their final order. Runs are resolved each on its
// own, so stretches of them side by side.
void ResolveRuns(const Placed& placed, IndexLayout* layout) {
  const std::vector<uint32_t>& runStart = layout->runStart;
  const unsigned parts = FineParts(runStart.back());
  const std::vector<uint32_t> firstRun = RunsBySlots(runStart, parts);
  SideBySide(parts, [&](unsigned t) {
    RunScratch scratch;
    for (uint32_t r = firstRun[t]; r < firstRun[t + 1]; ++r) {
      const uint32_t start = runStart[r];
      const uint32_t size = runStart[r + 1] - start;
      if (size < 2) continue;
      ResolveRun(layout->payload.data() + start, size, placed.kept.empty() ? 0 : placed.kept[r],
                 placed.offsets.empty() ? nullptr : placed.offsets.data() + start, &scratch);
    }
  });
}

}  // namespace

bool KeysAscending(const uint8_t* keys, int width, uint32_t count) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  for (uint32_t i = 1; i < count; ++i) {
    if (CompareIndexKeys(keys + (i - 1) * w, keys + i * w, width) > 0) return false;
  }
  return true;
}

IndexLayout LayOutIndex(const uint8_t* keys, int width, uint32_t existing,
                        std::vector<int32_t> payload, const uint16_t* codes) {
  if (existing > 0 && !KeysAscending(keys, width, existing)) {
    return SimulatedLayout(keys, width, existing, payload);
  }
  const uint32_t total = static_cast<uint32_t>(payload.size());
  IndexLayout layout;
  Placed placed;
  if (codes == nullptr && KeysAscending(keys, width, total)) {
    placed = PlaceAscending(keys, width, existing, std::move(payload), &layout);
  } else {
    const std::vector<uint32_t> runOf = GroupEntries(keys, width, total, codes, &layout);
    ReplayInsertions(runOf, existing, &payload, &layout, &placed.kept, &placed.offsets);
  }
  ResolveRuns(placed, &layout);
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
