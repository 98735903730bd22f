// The budget's table. Its counts come from measurements on the development machines
// (docs/benchmarks.md): beyond them the work split finer gained nothing, or the
// arrays of the work in hand at once outweighed the table.

#include "platform/thread_budget.h"

#include <algorithm>
#include <atomic>

#include "platform/process.h"

namespace teskar {

namespace platform {
namespace {

struct Step {
  unsigned processors;  // from this many processors on
  unsigned threads;     // this many threads
};

struct Row {
  ParallelWork work;
  int64_t threshold;  // the least size worth splitting
  Step steps[3];      // most processors first; below the last, 1 thread
};

// Index builds in hand hold their entries and layouts (some 40 to 100 bytes per
// record each), so no more than three; below 16 MiB of table their pieces and
// arrays would outweigh the table. Layouts gain up to eight threads, and split only
// from 65536 entries on; two processors already give them two, which measured
// faster with no more memory (docs/benchmarks.md), and so does an export's sort. The
// merged data file is written
// beside the first builds only where processors are to spare: with fewer than four,
// the builds alone keep them busy.
constexpr Row kRows[] = {
    {ParallelWork::kLayout, int64_t{1} << 16, {{12, 8}, {8, 4}, {2, 2}}},
    {ParallelWork::kRecordReading, 8, {{12, 6}, {8, 4}, {4, 2}}},
    {ParallelWork::kEntryWriting, 4, {{8, 4}, {4, 2}, {0, 1}}},
    {ParallelWork::kCopying, 2, {{8, 4}, {4, 3}, {2, 2}}},
    {ParallelWork::kExportSort, int64_t{1} << 15, {{12, 8}, {8, 4}, {2, 2}}},
    {ParallelWork::kIndexBuilds, int64_t{16} << 20, {{3, 3}, {2, 2}, {0, 1}}},
    {ParallelWork::kDataWriting, int64_t{16} << 20, {{4, 2}, {0, 1}, {0, 1}}},
};

// Most index builds in hand at once, whatever the count asked for.
constexpr unsigned kMostBuilds = 3;

#if defined(_WIN32) && !defined(_WIN64)
// A 32-bit process holds the builds in hand in 2 GiB of address space, and each build
// holds arrays in proportion to its table. From a quarter GiB of table on, two builds
// are in hand instead of three: under Wine a million airports (392 MB) peaked at
// 126 - 130 MB instead of 123 - 159 MB (most often 136), 3 - 6% slower. A million
// waypoints (81 MB) keep three, which make them 2 - 3% faster.
constexpr int64_t kLargeTable = int64_t{256} << 20;
constexpr unsigned kLargeTableBuilds = 2;
#endif

std::atomic<unsigned> testThreads{0};

unsigned Processors() {
  static const unsigned processors = UsableProcessors();
  return processors;
}

const Row& RowOf(ParallelWork work) {
  for (const Row& row : kRows) {
    if (row.work == work) return row;
  }
  return kRows[0];
}

unsigned PoolLimit() {
  const unsigned processors = Processors();
  const unsigned tests = testThreads.load();
  return std::max(processors - 1, tests > 0 ? tests - 1 : 0u);
}

}  // namespace

unsigned ThreadsFor(ParallelWork work) {
  if (const unsigned tests = testThreads.load()) {
    if (work == ParallelWork::kIndexBuilds) return std::min(tests, kMostBuilds);
    if (work == ParallelWork::kDataWriting) return std::min(tests, 2u);
    return tests;
  }
  const unsigned processors = Processors();
  for (const Step& step : RowOf(work).steps) {
    if (processors >= step.processors) return step.threads;
  }
  return 1;
}

unsigned ThreadsFor(ParallelWork work, int64_t size) {
  if (testThreads.load() == 0 && size < RowOf(work).threshold) return 1;
#if defined(_WIN32) && !defined(_WIN64)
  if (testThreads.load() == 0 && work == ParallelWork::kIndexBuilds && size >= kLargeTable) {
    return std::min(ThreadsFor(work), kLargeTableBuilds);
  }
#endif
  return ThreadsFor(work);
}

// The pool holds one thread fewer than the processors, so each waiting thread has a
// processor of its own to watch on. On two processors, watching made a million
// waypoints 5% faster and a million airports 5 - 7% (docs/benchmarks.md).
bool SpinningPays() { return Processors() >= 2; }

std::chrono::microseconds SpinWatch() {
#if defined(_WIN32)
  return std::chrono::microseconds(500);
#else
  return kSpinWatch;
#endif
}

ThreadPool& TheThreadPool() {
#if defined(_WIN32)
  // Never destroyed: the process's end stops its threads. Joining them one by one
  // takes several round trips to Wine's server each, some 4 ms for a pool of 14.
  static ThreadPool* pool = new ThreadPool(PoolLimit(), SpinningPays(), SpinWatch());
  return *pool;
#else
  static ThreadPool pool(PoolLimit(), SpinningPays(), SpinWatch());
  return pool;
#endif
}

void SetThreadsForTests(unsigned threads) {
  testThreads.store(threads);
  TheThreadPool().SetLimit(PoolLimit());
}

}  // namespace platform

}  // namespace teskar
