// Idle threads are taken under the lock, handed one part each, and given back when
// their parts are done; a caller that finds too few runs the rest itself.

#include "foundation/worker_pool.h"

#include <exception>
#include <thread>

WorkerPool::WorkerPool(unsigned threads) : limit_(threads) {}

WorkerPool::~WorkerPool() = default;

void WorkerPool::Run(unsigned parts, const std::function<void(unsigned)>& work) {
  std::vector<HelperThread*> mine;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (mine.size() + 1 < parts) {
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
  for (size_t k = 0; k < mine.size(); ++k) {
    const unsigned part = static_cast<unsigned>(k + 1);
    mine[k]->Start([&work, part] { work(part); });
  }
  if (parts > 0) work(0);
  for (unsigned part = static_cast<unsigned>(mine.size() + 1); part < parts; ++part) work(part);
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
