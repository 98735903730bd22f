// How the index layout splits its work over threads: how many threads one layout
// may use, how many tasks work that splits anywhere gets, and groups dealt out by
// their slots. The radix sort (key_sort.h) and the layout (index_order.h) share it.

#ifndef NAVDB_LAYOUT_THREADS_H_
#define NAVDB_LAYOUT_THREADS_H_

#include <cstdint>
#include <functional>
#include <vector>

namespace teskar {

// Threads one layout may use (platform/thread_budget.h).
unsigned LayoutThreads();

// Groups work(0) .. work(tasks - 1) on up to LayoutThreads() threads of the process's
// pool, the calling one among them, and returns when all are done.
void InParallel(unsigned tasks, const std::function<void(unsigned)>& work);

// Tasks for `total` entries' work that splits anywhere: a few per thread, so that a
// thread held up on a slow processor leaves its share to the others; 1 for work
// too small to split.
unsigned FineTasks(uint32_t total);

// Deals the groups out in `tasks` spans of consecutive groups holding about equal
// numbers of slots: span t is groups firstGroup[t] .. firstGroup[t + 1] - 1, and the
// last element is the number of groups. `groupStart` ends with the number of slots.
std::vector<uint32_t> GroupsBySlots(const std::vector<uint32_t>& groupStart, unsigned tasks);

}  // namespace teskar

#endif  // NAVDB_LAYOUT_THREADS_H_
