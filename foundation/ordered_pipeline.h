// Produce in parallel, consume in order. The items of a stream are produced on pool
// threads a few items ahead, while the calling thread consumes them one after the
// other in their order. The items are pieces of a file being copied, pieces of an
// index file being gathered, or the index builds of a rebuild. Everything that must
// happen in order belongs in the calling thread's steps: every write, every file
// operation that can fail, every report, every safe point. So the work on the
// calling thread is the same whatever the number of threads.

#ifndef FOUNDATION_ORDERED_PIPELINE_H_
#define FOUNDATION_ORDERED_PIPELINE_H_

#include <cstddef>
#include <functional>

#include "foundation/thread_pool.h"

namespace teskar {

// The steps of one item k. `prepare`, `announce` and `consume` run on the calling
// thread, in item order. `produce` runs on a pool thread or on the calling thread,
// after prepare(k) and before consume(k); it may run beside the consume of earlier
// items and the produce of later ones. `prepare` and `announce` may be empty.
struct PipelineSteps {
  std::function<void(size_t k)> prepare;   // before the item is handed out
  std::function<void(size_t k)> produce;   // the task done in parallel
  std::function<void(size_t k)> announce;  // at the item's turn, before waiting for it
  std::function<bool(size_t k)> consume;   // false stops the pipeline
  // How the items are shared out. False: each is handed to a pool thread when it is
  // prepared, if one is idle, or else produced on the calling thread at its turn.
  // True: whichever thread is free claims the next item, the calling thread too
  // while it waits; then several items may be produced at once even when the pool
  // thread was busy as they were prepared, so it suits items whose production
  // takes no memory beyond what `prepare` set aside (pieces formed into buffers of
  // their own), not the index builds of a rebuild.
  bool claimed = false;
};

// Runs items 0 .. count - 1 through `steps`, with at most `ahead` items prepared
// and not yet consumed (1: one item after the other, all on the calling thread), so
// that memory stays at `ahead` items. Items whose turn comes before a pool thread
// took them are produced on the calling thread. Returns false when a consume
// returned false: then no later item is announced or consumed, and the production
// of later items that no thread began is dropped; production under way ends first.
bool RunInOrder(ThreadPool* pool, size_t count, size_t ahead, const PipelineSteps& steps);

}  // namespace teskar

#endif  // FOUNDATION_ORDERED_PIPELINE_H_
