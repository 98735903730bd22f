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

  // Runs work(0) .. work(parts - 1) and returns when all are done. The calling
  // thread and up to `threads` - 1 idle kept threads (`threads` 0: one per part)
  // take the parts one at a time until none is left, so a part held up on a slow
  // processor holds up no other, and parts split finer than the threads balance
  // the work. Parts may run in any order and on any of them, never two at once on
  // one thread waiting for another: they must not wait for one another. Several
  // threads may call it at once; a call that finds no idle thread runs its parts
  // itself.
  void Run(unsigned parts, const std::function<void(unsigned)>& work, unsigned threads = 0);

 private:
  const unsigned limit_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<HelperThread>> threads_;
  std::vector<HelperThread*> idle_;
};

// The process's pool, sized by its processors.
WorkerPool& SharedWorkers();

#endif  // FOUNDATION_WORKER_POOL_H_
