// The counts come from the thread budget; the layout's threads are those of the
// process's pool.

#include "navdb/layout_threads.h"

#include <algorithm>

#include "platform/thread_budget.h"

namespace teskar {

// Splits layout work for the pool, either into a task count scaled to the threads granted or into
// spans of whole groups cut at evenly spaced slots.
unsigned LayoutThreads() { return platform::ThreadsFor(platform::ParallelWork::kLayout); }

void InParallel(unsigned tasks, const std::function<void(unsigned)>& work) {
  platform::TheThreadPool().Run(tasks, LayoutThreads(), work);
}

unsigned FineTasks(uint32_t total) {
  const unsigned threads = platform::ThreadsFor(platform::ParallelWork::kLayout, total);
  return threads > 1 ? threads * 4 : 1;
}

// Even with no groups, groupStart must hold its closing slot count.
std::vector<uint32_t> GroupsBySlots(const std::vector<uint32_t>& groupStart, unsigned tasks) {
  const uint32_t groups = static_cast<uint32_t>(groupStart.size() - 1);
  const uint32_t total = groupStart.back();
  std::vector<uint32_t> firstGroup(tasks + 1, groups);
  firstGroup[0] = 0;
  if (groups == 0) return firstGroup;
  for (unsigned t = 1; t < tasks; ++t) {
    // Widened first, since total * t can exceed 32 bits.
    const uint32_t slot = static_cast<uint32_t>(uint64_t{total} * t / tasks);
    // The group holding the slot opens span t, so no group is split and a large one leaves empty
    // spans: groupStart {0, 10, 11, 12} with 3 tasks gives slots 4 and 8, both in group 0, hence
    // {0, 0, 0, 3}.
    const uint32_t r = static_cast<uint32_t>(
        std::upper_bound(groupStart.begin(), groupStart.end() - 1, slot) - groupStart.begin() - 1);
    firstGroup[t] = std::max(firstGroup[t - 1], r);
  }
  return firstGroup;
}

}  // namespace teskar
