#include "navdb/layout_threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/worker_pool.h"
#include "navdb/index_order.h"

namespace {

std::atomic<unsigned> layoutThreadLimit{0};

}  // namespace

unsigned LayoutThreads() {
  const unsigned limit = layoutThreadLimit.load();
  if (limit > 0) return limit;
  const unsigned processors = std::thread::hardware_concurrency();
  return processors >= 12 ? 8 : processors >= 8 ? 4 : processors >= 4 ? 2 : 1;
}

void SideBySide(unsigned parts, const std::function<void(unsigned)>& work) {
  SharedWorkers().Run(parts, work, LayoutThreads());
}

unsigned FineParts(uint32_t total) { return total >= (1u << 16) ? LayoutThreads() * 4 : 1; }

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

void SetLayoutThreads(unsigned threads) { layoutThreadLimit.store(threads); }
