// Item k's production is handed out when the item is prepared, `ahead` - 1 items
// before its turn. Its HandedTask (k modulo `ahead`) is free again once it is
// consumed: by then item k + ahead is the next to be prepared.

#include "foundation/ordered_pipeline.h"

#include <vector>

namespace teskar {

bool RunInOrder(ThreadPool* pool, size_t count, size_t ahead, const PipelineSteps& steps) {
  if (ahead == 0) ahead = 1;
  std::vector<ThreadPool::HandedTask> producing(ahead);
  size_t prepared = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t handedOut = prepared;  // items before this were handed out
    for (; prepared < count && prepared < k + ahead; ++prepared) {
      if (steps.prepare) steps.prepare(prepared);
      if (prepared > k) {
        const size_t item = prepared;
        producing[item % ahead].Start(pool, [&steps, item] { steps.produce(item); });
      }
    }
    if (steps.announce) steps.announce(k);
    if (k < handedOut) {
      producing[k % ahead].Wait();
    } else {
      steps.produce(k);
    }
    if (!steps.consume(k)) {
      for (ThreadPool::HandedTask& task : producing) task.Drop();
      return false;
    }
  }
  return true;
}

}  // namespace teskar
