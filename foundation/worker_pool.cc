// Idle threads are taken under the lock, take parts from a shared counter with the
// caller until none is left, and are given back when all parts are done.

#include "foundation/worker_pool.h"

#include <atomic>
#include <exception>
#include <thread>

WorkerPool::WorkerPool(unsigned threads) : limit_(threads) {}

WorkerPool::~WorkerPool() = default;

void WorkerPool::Run(unsigned parts, const std::function<void(unsigned)>& work, unsigned threads) {
  const unsigned wanted = threads == 0 || threads > parts ? parts : threads;
  std::vector<HelperThread*> mine;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (mine.size() + 1 < wanted) {
      if (idle_.empty()) {
        if (threads_.size() >= limit_) break;
        try {
          threads_.push_back(std::make_unique<HelperThread>());
        } catch (const std::exception&) {
          break;
        }
        idle_.push_back(threads_.back().get());
      }
      mine.push_back(idle_.back());
      idle_.pop_back();
    }
  }
  std::atomic<unsigned> next{0};
  auto take = [&next, parts, &work] {
    for (unsigned part = next++; part < parts; part = next++) work(part);
  };
  for (HelperThread* thread : mine) thread->Start(take);
  take();
  for (HelperThread* thread : mine) thread->Wait();
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.insert(idle_.end(), mine.begin(), mine.end());
}

WorkerPool& SharedWorkers() {
  static WorkerPool pool([] {
    const unsigned processors = std::thread::hardware_concurrency();
    const unsigned threads = processors * 2;
    return threads < 4 ? 4u : threads > 32 ? 32u : threads;
  }());
  return pool;
}
