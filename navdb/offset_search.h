// The offset within its group of equal keys at which the one-at-a-time insertion
// puts a new entry. The insertion binary-searches the entries present (mid =
// (lo + hi) / 2, rounded down) and stops in front of the first equal key it probes.
// In a sorted file that depends only on how many entries are present, how many have
// a smaller key and how many an equal one. Many such searches are stepped together
// as vectors (OffsetBatch), in a form chosen for the processor's vector units.

#ifndef NAVDB_OFFSET_SEARCH_H_
#define NAVDB_OFFSET_SEARCH_H_

#include <algorithm>
#include <cstdint>

#include "foundation/binary_search.h"

namespace teskar {

// The search itself, over entries of which the first `less` have a smaller key and
// the next `equal` an equal one.
inline int64_t EqualGroupOffsetOf(int64_t count, int64_t less, int64_t equal) {
  const int64_t end = less + equal;
  const SearchResult place = BinarySearch(count, [less, end](int64_t mid) {
    return static_cast<int>(mid < less) - static_cast<int>(mid >= end);
  });
  return place.position - less;  // an equal key found: in front of it
}

// The offset within its group of equal keys at which the insertion puts a new entry.
// `count` entries are present, `less` of them with a smaller key and `equal` with an
// equal one. 0 when `equal` is 0, else in 0..equal - 1.
// REQUIRES: 0 <= less, 0 <= equal, less + equal <= count.
int64_t EqualGroupOffset(int64_t count, int64_t less, int64_t equal);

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

using StepKernel = void (*)(SearchLanes*, int);

// Insertions whose offsets are wanted, gathered so that many searches group side by
// side: each search is a chain of dependent steps whose outcomes follow no pattern,
// and stepping independent ones together as vectors keeps the processor busy.
class OffsetBatch {
 public:
  explicit OffsetBatch(uint32_t* out);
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

  // Groups the searches gathered so far.
  void Flush();

 private:
  uint32_t* out_;
  StepKernel kernel_;
  int size_ = 0;
  uint32_t maxCount_ = 0;
  SearchLanes lanes_;
  uint32_t count_[kLanes];
  uint32_t index_[kLanes];
};

}  // namespace teskar

#endif  // NAVDB_OFFSET_SEARCH_H_
