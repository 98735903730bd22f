// How the index layout splits its work over threads: how many threads one layout
// may use, how many parts work that splits anywhere gets, and runs shared out by
// their slots. The radix sort (key_sort.h) and the layout (index_order.h) share it.

#ifndef NAVDB_LAYOUT_THREADS_H_
#define NAVDB_LAYOUT_THREADS_H_

#include <cstdint>
#include <functional>
#include <vector>

// Threads one layout may use (platform/thread_budget.h).
unsigned LayoutThreads();

// Runs work(0) .. work(parts - 1) on up to LayoutThreads() threads of the process's
// pool, the calling one among them, and returns when all are done.
void SideBySide(unsigned parts, const std::function<void(unsigned)>& work);

// Parts for `total` entries' work that splits anywhere: a few per thread, so that a
// thread held up on a slow processor leaves its share to the others; 1 for work
// too small to split.
unsigned FineParts(uint32_t total);

// Shares the runs out in `parts` stretches of consecutive runs holding about equal
// numbers of slots: stretch t is runs firstRun[t] .. firstRun[t + 1] - 1, and the
// last element is the number of runs. `runStart` ends with the number of slots.
std::vector<uint32_t> RunsBySlots(const std::vector<uint32_t>& runStart, unsigned parts);

#endif  // NAVDB_LAYOUT_THREADS_H_
