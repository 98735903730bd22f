// The threads kept for work done in parallel. Starting and joining a thread costs
// tens of microseconds on the virtual machines measured, and a layout splits its
// work a dozen times over: with the pool's threads each split is a hand-over. A
// thread is started the first time it is needed, up to the pool's limit; no task
// ever waits for a thread, so a caller that finds none idle does the work itself.
//
// The process has one pool, sized by its thread budget (platform/thread_budget.h).

#ifndef FOUNDATION_THREAD_POOL_H_
#define FOUNDATION_THREAD_POOL_H_

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace teskar {

class ThreadPool {
 public:
  // Keeps up to `limit` threads. With `spin`, a thread waiting for work, and a caller
  // waiting for a thread, first watch for a while before they sleep
  // (foundation/spin_wait.h).
  ThreadPool(unsigned limit, bool spin);
  // Ends every thread. REQUIRES: no task is running.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Changes the most threads kept; threads started beyond it stay, idle.
  void SetLimit(unsigned limit);

  // Runs task(0) .. task(tasks - 1) and returns when all are done. The calling thread
  // and up to `threads` - 1 idle pool threads take the tasks one at a time from a
  // shared counter until none is left. So a task held up on a slow processor holds
  // up no other, and tasks split finer than the threads balance the work. Tasks may
  // run in any order and on any of these threads; they must not wait for one
  // another. Several threads may call it at once, and a task may call it again. The
  // first exception a task throws, on any thread, is thrown again here once every
  // started thread is done.
  void Run(unsigned tasks, unsigned threads, const std::function<void(unsigned)>& task);

  class PoolThread;

  // One task handed to a pool thread when one is idle, or else kept for the thread
  // that waits for it: a HandedTask never waits for a thread to become free.
  class HandedTask {
   public:
    HandedTask() = default;
    // Drop().
    ~HandedTask();
    HandedTask(const HandedTask&) = delete;
    HandedTask& operator=(const HandedTask&) = delete;

    // Hands `task` to an idle thread of `pool`; without one, keeps it for Wait().
    // True when a thread took it. REQUIRES: it holds no task.
    bool Start(ThreadPool* pool, std::function<void()> task);
    // Returns once the task has run: waits for its thread, or runs it here. It then
    // holds no task. Nothing when it holds none. An exception the task threw on its
    // thread is thrown again here.
    void Wait();
    // Returns once the task is not running: waits for its thread, or forgets a task
    // no thread took without running it. It then holds no task. An exception the
    // task threw stays for TakeFailure.
    void Drop();
    // The exception the task threw on its thread, once; null when none.
    std::exception_ptr TakeFailure();

   private:
    friend class PoolThread;
    enum State { kEmpty, kKept, kRunning, kDone };

    // Called by the thread that ran the task, last.
    void Finish();
    void WaitUntilDone();

    bool spin_ = false;
    std::function<void()> kept_;
    std::exception_ptr failure_;      // written by the task's thread before Finish
    std::atomic<int> state_{kEmpty};  // changed under the lock, read without it to spin
    std::mutex mutex_;
    std::condition_variable done_;
  };

 private:
  // An idle thread, started when none is idle and the limit allows; null when none
  // can be had.
  PoolThread* TakeIdle();
  void GiveBack(PoolThread* poolThread);

  const bool spin_;
  std::mutex mutex_;
  unsigned limit_;
  std::vector<std::unique_ptr<PoolThread>> threads_;
  std::vector<PoolThread*> idle_;
};

}  // namespace teskar

#endif  // FOUNDATION_THREAD_POOL_H_
