// Every count of threads the library uses, decided in one place for the whole
// process. The counts follow from the processors the process may run on
// (UsableProcessors, process.h). All parallel work runs on one thread pool that
// holds one thread fewer than that. So whatever runs at once (a rebuild's builds in
// parallel, each layout's tasks, an index file's gathering), the process never runs
// more threads than it has processors.
//
// Work below its size threshold stays on the calling thread: there the threads
// would cost more than they save. Tests set one count for every kind of work, for
// any size, to reach each code path on any machine.

#ifndef PLATFORM_THREAD_BUDGET_H_
#define PLATFORM_THREAD_BUDGET_H_

#include <chrono>
#include <cstdint>

#include "foundation/thread_pool.h"

namespace teskar {

namespace platform {

// The kinds of work done in parallel.
enum class ParallelWork {
  kLayout,         // sorting, grouping and placing the entries of one index, by entries
  kRecordReading,  // reading a build's records and forming their keys, by pieces
  kEntryWriting,   // gathering an index file's entries ahead of its writes, by pieces
  kCopying,        // reading (and summing) a copied file ahead of its writes, by pieces
  kExportSort,     // sorting the exported records by key, by records
  kIndexBuilds,    // a rebuild's index builds in hand at once, by bytes of the table
  kDataWriting,    // the merged data file written beside the first builds (2) or
                   // before them (1), by bytes of the table
};

// Threads `work` may use, the calling thread included, when it is large enough to
// gain from them; at least 1. For kIndexBuilds: the builds in hand at once.
unsigned ThreadsFor(ParallelWork work);

// ThreadsFor(work) when `size` (in the unit of `work`) reaches its threshold, else 1.
unsigned ThreadsFor(ParallelWork work, int64_t size);

// True when a thread waiting for another should first watch for a while before it
// sleeps: from two processors on. With one, the watcher would take the processor
// from the thread it waits for.
bool SpinningPays();

// How long such a watch lasts. Longer on Windows, where a sleeping thread is woken
// through the system, and under Wine through its server, a round trip to another
// process: watching 500 us instead of 100 made a million waypoints 7% faster there.
std::chrono::microseconds SpinWatch();

// The process's thread pool, sized by the budget.
ThreadPool& TheThreadPool();

// Tests only: every kind of work of any size uses `threads` threads (kIndexBuilds:
// at most 3 builds in hand), and the pool holds enough for that. 0 goes back to the
// counts of the machine.
void SetThreadsForTests(unsigned threads);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_THREAD_BUDGET_H_
