// Threads kept for work split into independent parts. Starting and joining a thread
// costs tens of microseconds on virtual machines, and a layout splits its work into
// parts a dozen times over: with kept threads each split costs a hand-over instead.

#ifndef FOUNDATION_WORKER_POOL_H_
#define FOUNDATION_WORKER_POOL_H_

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/helper_thread.h"

class WorkerPool {
 public:
  // Keeps up to `threads` threads, started as they are first needed.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();

  // Runs work(0) .. work(parts - 1), work(0) on the calling thread and the others on
  // idle kept threads, and returns when all are done. Parts that find no idle thread
  // (all busy with other callers' parts) run on the calling thread afterwards, so
  // the parts must not wait for one another. Several threads may call it at once.
  void Run(unsigned parts, const std::function<void(unsigned)>& work);

 private:
  const unsigned limit_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<HelperThread>> threads_;
  std::vector<HelperThread*> idle_;
};

// The process's pool, sized by its processors.
WorkerPool& SharedWorkers();

#endif  // FOUNDATION_WORKER_POOL_H_
