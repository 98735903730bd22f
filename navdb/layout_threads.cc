// The counts come from the thread budget; the layout's threads are those of the
// process's pool.

#include "navdb/layout_threads.h"

#include <algorithm>

#include "platform/thread_budget.h"

unsigned LayoutThreads() { return platform::ThreadsFor(platform::ParallelWork::kLayout); }

void SideBySide(unsigned parts, const std::function<void(unsigned)>& work) {
  platform::TheThreadPool().Run(parts, LayoutThreads(), work);
}

unsigned FineParts(uint32_t total) {
  const unsigned threads = platform::ThreadsFor(platform::ParallelWork::kLayout, total);
  return threads > 1 ? threads * 4 : 1;
}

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
