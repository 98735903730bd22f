// The in-memory replay of the one-at-a-time insertion. Steps:
//  1. Order the entry numbers by (key, number): groups of equal keys become ranges of
//     slots, each holding its entries in insertion order. Keys that arrive in order
//     (an index on the table's own key) need no sort. Others are sorted by key_sort.h.
//  2. Replay the insertions in order, keeping per group how many of its entries are
//     present and the sums of those counts over the groups before it. This gives
//     (count, L, E) for each insertion, and from it the offset within its group at
//     which the entry went in.
//  3. Each group's offsets are a sequence of insert-at-position operations. Groups of
//     moderate length carry them out on an array. Longer ones replay them backwards:
//     the last entry sits at its offset among all slots, the one before it at its
//     offset among the slots still free, and so on (a "k-th free slot" search). The
//     entries that were in the file before fill the slots left over.
// Everything after the sort walks its arrays in order or touches one small table per
// group: random access into arrays of the size of the index is what costs the time.
//
// The counts per group are in group_counts.h, the offset searches in offset_search.h.

#include "navdb/index_order.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "foundation/binary_search.h"
#include "foundation/cpu_features.h"
#include "navdb/db_index_header.h"
#include "navdb/group_counts.h"
#include "navdb/key_sort.h"
#include "navdb/layout_threads.h"
#include "navdb/offset_search.h"
#include "platform/thread_budget.h"

namespace teskar {

namespace {

// Groups up to this length are resolved by moving entries in an array. The array
// holds 16-bit entry numbers, so that the moves, quadratic in the group's length,
// move half the bytes.
constexpr uint32_t kArrayGroup = 4096;
static_assert(kArrayGroup <= 65536, "entry numbers of an array group fit in 16 bits");

// Scratch space for resolving groups, reused from group to group.
struct GroupScratch {
  std::vector<uint16_t> shortOrder;
  std::vector<uint32_t> order;
  std::vector<int32_t> values;
  FreeSlots freeSlots;
};

// The payloads of a group rearranged so that slot k holds that of entry order[k].
template <typename Number>
void Rearrange(int32_t* payload, const Number* order, uint32_t size, std::vector<int32_t>* values) {
  values->resize(size);
  for (uint32_t k = 0; k < size; ++k) (*values)[k] = payload[order[k]];
  memcpy(payload, values->data(), sizeof(int32_t) * size);
}

// Puts the payloads of one group into their final order in place. The group holds its
// entries in insertion order, the `kept` entries of the file first; offsets[k] (or
// 0 when `offsets` is null) is the offset at which entry k went into the group.
void ResolveGroup(int32_t* payload, uint32_t size, uint32_t kept, const uint32_t* offsets,
                  GroupScratch* scratch) {
  if (size <= kArrayGroup) {
    std::vector<uint16_t>& order = scratch->shortOrder;
    order.resize(size);
    for (uint32_t k = 0; k < kept; ++k) order[k] = static_cast<uint16_t>(k);
    for (uint32_t k = kept; k < size; ++k) {
      const uint32_t at = offsets != nullptr ? offsets[k] : 0;
      memmove(order.data() + at + 1, order.data() + at, sizeof(uint16_t) * (k - at));
      order[at] = static_cast<uint16_t>(k);
    }
    Rearrange(payload, order.data(), size, &scratch->values);
    return;
  }
  std::vector<uint32_t>& order = scratch->order;
  constexpr uint32_t kFree = UINT32_MAX;
  order.assign(size, kFree);
  scratch->freeSlots.SetAllFree(size);
  for (uint32_t k = size; k-- > kept;) {
    order[scratch->freeSlots.TakeKth(offsets != nullptr ? offsets[k] : 0)] = k;
  }
  uint32_t next = 0;
  for (uint32_t& slot : order) {
    if (slot == kFree) slot = next++;
  }
  Rearrange(payload, order.data(), size, &scratch->values);
}

// Groups of keys that stand for numbers below 65536: one count per number, the groups in
// the numbers' order, each carrying the key of its first entry. Returns the group of
// each number (of those that occur).
std::vector<uint32_t> GroupsFromCodes(const uint16_t* codes, uint32_t total, IndexLayout* layout) {
  constexpr uint32_t kCodes = 65536;
  std::vector<uint32_t> size(kCodes, 0);
  std::vector<uint32_t> first(kCodes, 0);
  for (uint32_t n = 0; n < total; ++n) {
    if (size[codes[n]]++ == 0) first[codes[n]] = n;
  }
  uint32_t slot = 0;
  uint32_t groups = 0;
  std::vector<uint32_t>& group = size;  // each count, once read, becomes its group number
  for (uint32_t c = 0; c < kCodes; ++c) {
    if (size[c] == 0) continue;
    layout->groupStart.push_back(slot);
    layout->groupKey.push_back(first[c]);
    slot += size[c];
    group[c] = groups++;
  }
  layout->groupStart.push_back(slot);
  return group;
}

// The group of entry n, for the replay: from an array by entry, or from the entry's
// number below 65536 and the group of each number. The second spares an array of the
// index's size, and the time to fill it, when the keys come as such numbers.
struct GroupByEntry {
  const uint32_t* group;
  uint32_t operator()(uint32_t n) const { return group[n]; }
};
struct GroupByCode {
  const uint16_t* codes;
  const uint32_t* group;
  uint32_t operator()(uint32_t n) const { return group[codes[n]]; }
};

// Spans for replaying `insertions` into `groups` groups: one unless there are enough
// insertions to deal out. Each span keeps counts for every group (some 16 bytes per
// group), so there are few enough spans that the counts stay small beside the entries.
unsigned ReplayTasks(uint32_t insertions, uint32_t groups) {
  unsigned tasks = platform::ThreadsFor(platform::ParallelWork::kLayout, insertions);
  while (tasks > 1 && uint64_t{groups} * tasks * 4 > insertions) --tasks;
  return tasks;
}

// The offsets as OffsetBatch writes them. They are never negative, and an int32_t
// may be written through its unsigned type.
uint32_t* OffsetsOf(std::vector<int32_t>* offsets) {
  return reinterpret_cast<uint32_t*>(offsets->data());
}
const uint32_t* OffsetsOf(const std::vector<int32_t>& offsets) {
  return reinterpret_cast<const uint32_t*>(offsets.data());
}

std::atomic<bool> portableReplay{false};
bool PortableReplayForTests() { return portableReplay.load(std::memory_order_relaxed); }

// The offsets of the insertions first .. end - 1 (the replay of one span, from the
// counts the entries before it leave), by slot into `offset`: a zero where fewer than
// two equal entries were present. The counts' updates are additions across rows 32
// wide, so the loop is built for AVX2 as well and chosen as the offset search's
// kernels are.
#if defined(__GNUC__)
#define NAVDB_REPLAY_INLINE inline __attribute__((always_inline))
#else
#define NAVDB_REPLAY_INLINE inline
#endif
template <typename GroupOf>
NAVDB_REPLAY_INLINE void ReplaySpanOf(const GroupOf& groupOf, uint32_t first, uint32_t end,
                                      const uint32_t* groupStart, GroupCounts* counts,
                                      uint32_t* offset) {
  OffsetBatch batch(offset);
  for (uint32_t n = first; n < end; ++n) {
    const uint32_t r = groupOf(n);
    const uint32_t equal = counts->Count(r);
    const uint32_t slot = groupStart[r] + equal;
    if (equal >= 2) {
      batch.Add(n, counts->Before(r), equal, slot);
    } else {
      offset[slot] = 0;
    }
    counts->Add(r);
  }
}

template <typename GroupOf>
void ReplaySpanPortable(const GroupOf& groupOf, uint32_t first, uint32_t end,
                        const uint32_t* groupStart, GroupCounts* counts, uint32_t* offset) {
  ReplaySpanOf(groupOf, first, end, groupStart, counts, offset);
}
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define NAVDB_WIDE_REPLAY 1
__attribute__((target("avx2"))) void ReplaySpanAvx2(const GroupByEntry& groupOf, uint32_t first,
                                                    uint32_t end, const uint32_t* groupStart,
                                                    GroupCounts* counts, uint32_t* offset) {
  ReplaySpanOf(groupOf, first, end, groupStart, counts, offset);
}
__attribute__((target("avx2"))) void ReplaySpanAvx2(const GroupByCode& groupOf, uint32_t first,
                                                    uint32_t end, const uint32_t* groupStart,
                                                    GroupCounts* counts, uint32_t* offset) {
  ReplaySpanOf(groupOf, first, end, groupStart, counts, offset);
}
#endif

template <typename GroupOf>
using SpanReplay = void (*)(const GroupOf&, uint32_t, uint32_t, const uint32_t*, GroupCounts*,
                            uint32_t*);

template <typename GroupOf>
SpanReplay<GroupOf> SpanReplayOfThisProcessor() {
#if defined(NAVDB_WIDE_REPLAY)
  if (TheCpuFeatures().avx2 && !PortableReplayForTests()) {
    return static_cast<SpanReplay<GroupOf>>(ReplaySpanAvx2);
  }
#endif
  return ReplaySpanPortable<GroupOf>;
}

// Replays the insertions in consecutive spans in parallel, one task each. Each span
// starts from the counts that the entries before it leave, so its slots and offsets
// are those of the replay in one go, and no other span writes them. The payloads go to
// their slots first, in a pass of their own; then the replay writes only the offsets,
// its counts kept in the processor's caches instead of sharing them with stores that
// land all over the index. The payloads once placed, their array (`payload`, moved
// into `offsets`) takes the offsets. Costs some 20 bytes per group and span, hence
// for tables with few groups.
template <typename GroupOf>
void ReplayBySpans(const GroupOf& groupOf, uint32_t total, uint32_t existing,
                   std::vector<int32_t>* payload, IndexLayout* layout,
                   std::vector<uint32_t> present, unsigned tasks, std::vector<int32_t>* offsets) {
  const std::vector<uint32_t>& groupStart = layout->groupStart;
  const uint32_t groups = static_cast<uint32_t>(groupStart.size() - 1);
  std::vector<uint32_t> bound(tasks + 1);
  for (unsigned t = 0; t <= tasks; ++t) {
    bound[t] = existing + static_cast<uint32_t>(uint64_t{total - existing} * t / tasks);
  }
  std::vector<std::vector<uint32_t>> spanCounts(tasks);
  spanCounts[0] = std::move(present);
  if (tasks > 1) {
    for (unsigned t = 1; t < tasks; ++t) spanCounts[t].assign(groups, 0);
    InParallel(tasks - 1, [&](unsigned t) {  // each span's arrivals, but the last one's
      for (uint32_t n = bound[t]; n < bound[t + 1]; ++n) ++spanCounts[t + 1][groupOf(n)];
    });
    for (unsigned t = 1; t < tasks; ++t) {
      for (uint32_t r = 0; r < groups; ++r) spanCounts[t][r] += spanCounts[t - 1][r];
    }
  }
  int32_t* placed = layout->payload.data();
  const int32_t* from = payload->data();
  InParallel(tasks, [&](unsigned t) {
    std::vector<uint32_t> next(groups);  // the next free slot of each group
    for (uint32_t r = 0; r < groups; ++r) next[r] = groupStart[r] + spanCounts[t][r];
    for (uint32_t n = bound[t]; n < bound[t + 1]; ++n) placed[next[groupOf(n)]++] = from[n];
  });
  offsets->swap(*payload);
  uint32_t* offset = OffsetsOf(offsets);
  const SpanReplay<GroupOf> replay = SpanReplayOfThisProcessor<GroupOf>();
  InParallel(tasks, [&](unsigned t) {
    GroupCounts counts(spanCounts[t]);
    std::vector<uint32_t>().swap(spanCounts[t]);
    replay(groupOf, bound[t], bound[t + 1], groupStart.data(), &counts, offset);
  });
}

// The groups lo .. lo + size - 1 of one thread of the replay by spans of groups, and
// the entries present in the groups before them when it starts.
struct GroupSpan {
  const uint32_t* groupStart;
  uint32_t lo;
  uint32_t size;
  uint32_t lower;
};

// Places the insertions first .. end - 1 that fall in `span`'s groups and writes
// their offsets, in the same two forms as ReplaySpanOf.
template <typename GroupOf>
NAVDB_REPLAY_INLINE void ReplayGroupSpanOf(const GroupOf& groupOf, uint32_t first, uint32_t end,
                                           GroupSpan span, GroupCounts* counts, const int32_t* from,
                                           int32_t* placed, uint32_t* offset) {
  OffsetBatch batch(offset);
  uint32_t lower = span.lower;
  for (uint32_t n = first; n < end; ++n) {
    const uint32_t r = groupOf(n);
    lower += static_cast<uint32_t>(r < span.lo);
    const uint32_t own = r - span.lo;  // wraps for groups before the span
    if (own >= span.size) continue;
    const uint32_t equal = counts->Count(own);
    const uint32_t slot = span.groupStart[r] + equal;
    placed[slot] = from[n];
    if (equal >= 2) batch.Add(n, lower + counts->Before(own), equal, slot);
    counts->Add(own);
  }
}

template <typename GroupOf>
void ReplayGroupSpanPortable(const GroupOf& groupOf, uint32_t first, uint32_t end, GroupSpan span,
                             GroupCounts* counts, const int32_t* from, int32_t* placed,
                             uint32_t* offset) {
  ReplayGroupSpanOf(groupOf, first, end, span, counts, from, placed, offset);
}
#if defined(NAVDB_WIDE_REPLAY)
__attribute__((target("avx2"))) void ReplayGroupSpanAvx2(const GroupByEntry& groupOf,
                                                         uint32_t first, uint32_t end,
                                                         GroupSpan span, GroupCounts* counts,
                                                         const int32_t* from, int32_t* placed,
                                                         uint32_t* offset) {
  ReplayGroupSpanOf(groupOf, first, end, span, counts, from, placed, offset);
}
__attribute__((target("avx2"))) void ReplayGroupSpanAvx2(const GroupByCode& groupOf, uint32_t first,
                                                         uint32_t end, GroupSpan span,
                                                         GroupCounts* counts, const int32_t* from,
                                                         int32_t* placed, uint32_t* offset) {
  ReplayGroupSpanOf(groupOf, first, end, span, counts, from, placed, offset);
}
#endif

template <typename GroupOf>
using GroupSpanReplay = void (*)(const GroupOf&, uint32_t, uint32_t, GroupSpan, GroupCounts*,
                                 const int32_t*, int32_t*, uint32_t*);

template <typename GroupOf>
GroupSpanReplay<GroupOf> GroupSpanReplayOfThisProcessor() {
#if defined(NAVDB_WIDE_REPLAY)
  if (TheCpuFeatures().avx2 && !PortableReplayForTests()) {
    return static_cast<GroupSpanReplay<GroupOf>>(ReplayGroupSpanAvx2);
  }
#endif
  return ReplayGroupSpanPortable<GroupOf>;
}

// Replays the insertions with the groups dealt out in consecutive spans of about
// equal numbers of slots, one span per thread. Every thread walks all insertions in
// order but keeps counts only for its own groups. What the groups before its span
// hold at any time is one running count, since they all have smaller keys. The
// counts over all threads take the room of one replay's.
template <typename GroupOf>
void ReplayByGroupSpans(const GroupOf& groupOf, uint32_t total, uint32_t existing,
                        const int32_t* from, IndexLayout* layout,
                        const std::vector<uint32_t>& present, std::vector<int32_t>* offsets) {
  const std::vector<uint32_t>& groupStart = layout->groupStart;
  int32_t* placed = layout->payload.data();
  const unsigned tasks = LayoutThreads();
  const std::vector<uint32_t> firstGroup = GroupsBySlots(groupStart, tasks);
  const GroupSpanReplay<GroupOf> replay = GroupSpanReplayOfThisProcessor<GroupOf>();
  InParallel(tasks, [&](unsigned t) {
    const uint32_t lo = firstGroup[t];
    const uint32_t span = firstGroup[t + 1] - lo;
    if (span == 0) return;
    GroupCounts counts(present.data() + lo, span);
    uint32_t lower = 0;  // entries present in the groups before the span
    for (uint32_t r = 0; r < lo; ++r) lower += present[r];
    replay(groupOf, existing, total, GroupSpan{groupStart.data(), lo, span, lower}, &counts, from,
           placed, OffsetsOf(offsets));
  });
}

// Replays the insertions in their order, given the group of every entry and the
// groups' slots (layout->groupStart). Each entry goes to the next free slot of its
// group, so a group holds its entries in the order they arrived, the file's own
// first. The payloads land there (moved out of `payload`). `kept` gets each group's
// entries from the file, when there are any. `offsets` gets, by slot, the offset
// within its group at which each entry went in (that of the file's own entries left
// undefined), unless no group reaches three entries (every offset 0).
template <typename GroupOf>
void ReplayInsertions(const GroupOf& groupOf, uint32_t existing, std::vector<int32_t>* payload,
                      IndexLayout* layout, std::vector<uint32_t>* kept,
                      std::vector<int32_t>* offsets) {
  const uint32_t total = static_cast<uint32_t>(payload->size());
  const std::vector<uint32_t>& groupStart = layout->groupStart;
  const uint32_t groups = static_cast<uint32_t>(groupStart.size() - 1);
  uint32_t longest = 0;
  for (uint32_t r = 0; r < groups; ++r)
    longest = std::max(longest, groupStart[r + 1] - groupStart[r]);
  layout->payload.resize(total);
  int32_t* placed = layout->payload.data();
  const int32_t* from = payload->data();
  // The file's own entries are all present before the first insertion.
  std::vector<uint32_t> present(groups, 0);
  for (uint32_t n = 0; n < existing; ++n) {
    const uint32_t r = groupOf(n);
    placed[groupStart[r] + present[r]++] = from[n];
  }
  if (existing > 0) *kept = present;
  if (longest < 3) {
    // Every offset is 0: each entry just takes the next free slot of its group.
    for (uint32_t r = 0; r < groups; ++r) present[r] += groupStart[r];
    for (uint32_t n = existing; n < total; ++n) placed[present[groupOf(n)]++] = from[n];
  } else {
    const uint32_t insertions = total - existing;
    // Spans of insertions need counts for every group each, so tables with many
    // groups get fewer of them than there are threads. Spans of groups then deal the
    // work out better, unless some group is so long that one span would hold most of
    // the work.
    const unsigned tasks = ReplayTasks(insertions, groups);
    const unsigned threads = platform::ThreadsFor(platform::ParallelWork::kLayout, insertions);
    if (tasks < threads && uint64_t{longest} * threads <= uint64_t{total} * 2) {
      offsets->assign(total, 0);
      ReplayByGroupSpans(groupOf, total, existing, from, layout, present, offsets);
    } else {
      ReplayBySpans(groupOf, total, existing, payload, layout, std::move(present), tasks, offsets);
    }
  }
  std::vector<int32_t>().swap(*payload);
}

// What placing the entries leaves for resolving the groups. Per group, its entries
// from the file (only when there are any). By slot, the offset at which each entry
// went into its group (empty when every offset is 0), in an array of the payloads'
// type, so that the replay can reuse theirs.
struct Placed {
  std::vector<uint32_t> kept;
  std::vector<int32_t> offsets;
};

// The entry numbers in slot order after the insertions one at a time, simulated on an
// array with real comparisons: quadratic moves, for files whose own entries are out
// of order.
std::vector<uint32_t> SimulatedOrder(const uint8_t* keys, int width, uint32_t existing,
                                     uint32_t total) {
  const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  std::vector<uint32_t> order;
  order.reserve(total);
  for (uint32_t n = 0; n < existing; ++n) order.push_back(n);
  for (uint32_t n = existing; n < total; ++n) {
    const uint8_t* key = keys + n * w;
    const SearchResult place = BinarySearch(static_cast<int64_t>(order.size()), [&](int64_t mid) {
      return CompareIndexKeys(key, keys + order[static_cast<size_t>(mid)] * w, width);
    });
    order.insert(order.begin() + place.position, n);  // an equal key: in front of it
  }
  return order;
}

// The layout of a file whose own entries are out of order: the insertion simulated
// on an array, every slot a group of its own.
IndexLayout SimulatedLayout(const uint8_t* keys, int width, uint32_t existing,
                            const std::vector<int32_t>& payload) {
  const uint32_t total = static_cast<uint32_t>(payload.size());
  IndexLayout layout;
  const std::vector<uint32_t> order = SimulatedOrder(keys, width, existing, total);
  layout.groupStart.resize(size_t{total} + 1);
  layout.payload.resize(total);
  for (uint32_t s = 0; s <= total; ++s) layout.groupStart[s] = s;
  for (uint32_t s = 0; s < total; ++s) layout.payload[s] = payload[order[s]];
  layout.groupKey = order;
  return layout;
}

// Keys arriving in order: the groups are where the keys change, each entry in the
// slot of its number. When a group's k-th entry arrives, every smaller key and the
// group's first k entries are present, and nothing else. Only an insertion into a group
// that already holds two entries can land anywhere but in front: with one equal
// entry present the search can only meet that one.
// `sameAsBefore(n)` tells whether key n equals key n - 1.
template <typename SameAsBefore>
Placed PlaceAscending(uint32_t existing, std::vector<int32_t> payload,
                      const SameAsBefore& sameAsBefore, IndexLayout* layout) {
  const uint32_t total = static_cast<uint32_t>(payload.size());
  std::vector<uint32_t>& groupStart = layout->groupStart;
  Placed placed;
  // Sized for the most groups there can be: no block outgrown and copied, and the
  // pages never reached are never touched.
  groupStart.reserve(size_t{total} + 1);
  for (uint32_t n = 0; n < total; ++n) {
    if (n == 0 || !sameAsBefore(n)) groupStart.push_back(n);
  }
  const uint32_t groups = static_cast<uint32_t>(groupStart.size());
  // Group r starts at the entry that carries its key. Where every entry is a group
  // of its own, that is entry r, and the key numbers are left out.
  if (groups < total) layout->groupKey = groupStart;
  layout->payload = std::move(payload);
  groupStart.push_back(total);
  // Few groups give the unused room back, for a 32-bit build's address space.
  if (uint64_t{groups} * 2 < total) groupStart.shrink_to_fit();
  uint32_t longest = 0;
  for (uint32_t r = 0; r < groups; ++r) {
    longest = std::max(longest, groupStart[r + 1] - groupStart[r]);
    if (existing > 0) {
      const uint32_t start = groupStart[r];
      placed.kept.push_back(std::min(groupStart[r + 1], std::max(start, existing)) - start);
    }
  }
  if (longest >= 3) {
    placed.offsets.assign(total, 0);
    OffsetBatch batch(OffsetsOf(&placed.offsets));
    for (uint32_t r = 0; r < groups; ++r) {
      const uint32_t start = groupStart[r];
      for (uint32_t n = std::max(start + 2, existing); n < groupStart[r + 1]; ++n) {
        batch.Add(n, start, n - start, n);
      }
    }
  }
  return placed;
}

// True when no group of `groupStart` (which ends with the number of slots) holds
// three entries or more.
bool NoGroupOfThree(const std::vector<uint32_t>& groupStart) {
  for (size_t r = 0; r + 1 < groupStart.size(); ++r) {
    if (groupStart[r + 1] - groupStart[r] >= 3) return false;
  }
  return true;
}

// The groups of keys in any order, from their sort `sorted`, and the group of every
// entry by number. When the file had no entries of its own and no group holds three,
// the replay has nothing to work out: each entry takes the next free slot of its
// group, which is its place in the sort by (key, number). The payloads are then put there from
// `payload` (emptied), and no group numbers are returned.
std::vector<uint32_t> GroupSorted(SortedKeys sorted, uint32_t existing,
                                  std::vector<int32_t>* payload, IndexLayout* layout) {
  const uint32_t total = static_cast<uint32_t>(payload->size());
  std::vector<uint32_t>& groupStart = layout->groupStart;
  groupStart = std::move(sorted.groupStart);
  const uint32_t groups = static_cast<uint32_t>(groupStart.size());
  groupStart.push_back(total);
  layout->groupKey.resize(groups);
  const unsigned tasks = FineTasks(total);
  const std::vector<uint32_t> firstGroup = GroupsBySlots(groupStart, tasks);
  if (existing == 0 && NoGroupOfThree(groupStart)) {
    layout->payload.resize(total);
    const int32_t* from = payload->data();
    InParallel(tasks, [&](unsigned t) {
      for (uint32_t r = firstGroup[t]; r < firstGroup[t + 1]; ++r) {
        layout->groupKey[r] = sorted.number[groupStart[r]];
        for (uint32_t s = groupStart[r]; s < groupStart[r + 1]; ++s) {
          layout->payload[s] = from[sorted.number[s]];
        }
      }
    });
    std::vector<int32_t>().swap(*payload);
    return std::vector<uint32_t>();
  }
  // Taken only now, so that it does not add to what the sort holds at its peak.
  std::vector<uint32_t> groupOf(total);
  // Spans of groups in parallel: each writes the groups of its own entries.
  InParallel(tasks, [&](unsigned t) {
    for (uint32_t r = firstGroup[t]; r < firstGroup[t + 1]; ++r) {
      layout->groupKey[r] = sorted.number[groupStart[r]];
      for (uint32_t s = groupStart[r]; s < groupStart[r + 1]; ++s) groupOf[sorted.number[s]] = r;
    }
  });
  return groupOf;
}

// Puts every group's payloads into their final order. Groups are resolved each on its
// own, so spans of them in parallel.
void ResolveGroups(const Placed& placed, IndexLayout* layout) {
  const std::vector<uint32_t>& groupStart = layout->groupStart;
  const unsigned tasks = FineTasks(groupStart.back());
  const std::vector<uint32_t> firstGroup = GroupsBySlots(groupStart, tasks);
  InParallel(tasks, [&](unsigned t) {
    GroupScratch scratch;
    for (uint32_t r = firstGroup[t]; r < firstGroup[t + 1]; ++r) {
      const uint32_t start = groupStart[r];
      const uint32_t size = groupStart[r + 1] - start;
      if (size < 2) continue;
      ResolveGroup(layout->payload.data() + start, size, placed.kept.empty() ? 0 : placed.kept[r],
                   placed.offsets.empty() ? nullptr : OffsetsOf(placed.offsets) + start, &scratch);
    }
  });
}

}  // namespace

void SetPortableLayoutForTests(bool portable) {
  portableReplay.store(portable, std::memory_order_relaxed);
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
  if (existing > 0 && !KeysAscending(keys, width, existing)) {
    return SimulatedLayout(keys, width, existing, payload);
  }
  const uint32_t total = static_cast<uint32_t>(payload.size());
  IndexLayout layout;
  Placed placed;
  if (codes == nullptr && KeysAscending(keys, width, total)) {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    placed = PlaceAscending(
        existing, std::move(payload),
        [keys, w](uint32_t n) {
          return CompareIndexKeys(keys + (n - 1) * w, keys + n * w, static_cast<int>(w)) == 0;
        },
        &layout);
  } else if (codes != nullptr) {
    const std::vector<uint32_t> groupOfCode = GroupsFromCodes(codes, total, &layout);
    ReplayInsertions(GroupByCode{codes, groupOfCode.data()}, existing, &payload, &layout,
                     &placed.kept, &placed.offsets);
  } else {
    const std::vector<uint32_t> groupOf =
        GroupSorted(SortByKey(keys, width, total), existing, &payload, &layout);
    if (!payload.empty()) {  // else the payloads stand in their slots already
      ReplayInsertions(GroupByEntry{groupOf.data()}, existing, &payload, &layout, &placed.kept,
                       &placed.offsets);
    }
  }
  ResolveGroups(placed, &layout);
  return layout;
}

IndexLayout LayOutIndex(const TrimmedKeys& keys, std::vector<int32_t> payload) {
  const uint32_t total = static_cast<uint32_t>(payload.size());
  IndexLayout layout;
  Placed placed;
  bool ascending = true;
  {
    uint8_t before[kMostTrimmedWidth];
    uint8_t key[kMostTrimmedWidth];
    for (uint32_t n = 1; n < total && ascending; ++n) {
      keys.Expand(n - 1, before);
      keys.Expand(n, key);
      ascending = CompareIndexKeys(before, key, keys.width) <= 0;
    }
  }
  if (ascending) {
    placed = PlaceAscending(
        0, std::move(payload), [&keys](uint32_t n) { return keys.Same(n - 1, n); }, &layout);
  } else {
    const std::vector<uint32_t> groupOf = GroupSorted(SortByKey(keys, total), 0, &payload, &layout);
    if (!payload.empty()) {
      ReplayInsertions(GroupByEntry{groupOf.data()}, 0, &payload, &layout, &placed.kept,
                       &placed.offsets);
    }
  }
  ResolveGroups(placed, &layout);
  return layout;
}

}  // namespace teskar
