// The threads kept for work done in parallel. Starting and joining a thread costs
// tens of microseconds on the virtual machines measured, and a layout splits its
// work a dozen times over: with the pool's threads each split is a hand-over. A
// thread is started the first time it is needed, up to the pool's limit; no task
// ever waits for a thread, so a caller that finds none idle does the work itself.
//
// A thread that waits for work of its own to end (a handed task, or the other threads
// of a Run) does not sleep while that work has tasks of a Run left that no thread
// took: it takes them itself. Otherwise a processor would stay idle whenever the
// work waited for splits into a Run and finds no idle thread. It takes only tasks of
// Runs opened inside the work it waits for, which that work cannot end without: so
// helping never starts other work early (no more memory is held), and a task that
// waits for something outside the pool holds up the waiter no longer than it would
// have anyway. A pool thread that has just finished its task joins any open Run
// before it goes idle.
//
// The process has one pool, sized by its thread budget (platform/thread_budget.h).

#ifndef FOUNDATION_THREAD_POOL_H_
#define FOUNDATION_THREAD_POOL_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/spin_wait.h"

namespace teskar {

class ThreadPool {
 public:
  // Keeps up to `limit` threads. With `spin`, a thread waiting for work, and a caller
  // waiting for a thread, first watch for `watch` before they sleep
  // (foundation/spin_wait.h).
  ThreadPool(unsigned limit, bool spin, std::chrono::microseconds watch = kSpinWatch);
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
  // another. Several threads may call it at once, and a task may call it again.
  // While tasks are left that no thread took, a thread waiting for the work this
  // Run is part of may join in, up to `threads` in all. The first exception a task
  // throws, on any thread, is thrown again here once every thread that joined in is
  // done.
  void Run(unsigned tasks, unsigned threads, const std::function<void(unsigned)>& task);

  class PoolThread;

 private:
  // The work a thread is doing: a Run, or a handed task on a pool thread. Each
  // points to the work it was opened in, so a waiter can tell what belongs to the
  // work it waits for.
  struct Scope {
    const Scope* parent = nullptr;
  };
  struct OpenRun;

 public:
  // One task handed to a pool thread when one is idle, or else kept for the thread
  // that waits for it: a HandedTask never waits for a thread to become free. A task
  // that starts a HandedTask waits for it or drops it before it returns.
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
    // Returns once the task has run: waits for its thread, helping with the Runs the
    // task opened, or runs it here. It then holds no task. Nothing when it holds
    // none. An exception the task threw on its thread is thrown again here.
    void Wait();
    // Returns once the task is not running: waits for its thread as Wait does, or
    // forgets a task no thread took without running it. It then holds no task. An
    // exception the task threw stays for TakeFailure.
    void Drop();
    // The exception the task threw on its thread, once; null when none.
    std::exception_ptr TakeFailure();

   private:
    friend class PoolThread;
    friend class ThreadPool;
    enum State { kEmpty, kKept, kRunning, kDone };

    // Called by the thread that ran the task, last.
    void Finish();
    // Drop(), helping with the Runs opened within `within` (the task's own, or those
    // of the Run it is part of).
    void DropWithin(const Scope* within);

    ThreadPool* pool_ = nullptr;
    Scope scope_;  // the task's, while it runs on a pool thread
    std::function<void()> kept_;
    std::exception_ptr failure_;  // written by the task's thread before Finish
    // Read without a lock; turns kDone as ThreadPool::HandedTask::Finish tells.
    std::atomic<int> state_{kEmpty};
  };

 private:
  // An idle thread, started when none is idle and the limit allows; null when none
  // can be had.
  PoolThread* TakeIdle();
  void GiveBack(PoolThread* poolThread);

  // The work the calling thread is doing; null outside the pool's work.
  static const Scope*& Current();
  // Takes tasks of Runs opened within `within` until `ready` holds, and sleeps while
  // there are none. `ready` reads atomics, which turn true under helpMutex_ or as
  // HandedTask::Finish does.
  void HelpUntil(const Scope* within, const std::function<bool()>& ready);
  // An open Run within `within` (any, when null) with tasks left and room for one
  // more thread; null when none. REQUIRES: helpMutex_ is held.
  OpenRun* Helpable(const Scope* within) const;
  // Takes tasks of `run` until none is left. REQUIRES: the caller counted itself in
  // run's helpers.
  void Help(OpenRun* run);
  // For a pool thread that has just finished its task: takes tasks of any open Run,
  // off the idle list meanwhile. False when there were none or the thread was
  // already taken for a task.
  bool HelpWhileIdle(PoolThread* poolThread);

  const bool spin_;
  const std::chrono::microseconds watch_;
  std::mutex mutex_;
  unsigned limit_;

  // Helping. Waiters sleep on woken_; it is notified when a handed task is done, a
  // Run opens with tasks left, or a helper leaves a Run. Declared before the threads,
  // like the idle list: a pool thread may touch them after its last task, until it
  // is joined.
  std::mutex helpMutex_;
  std::condition_variable woken_;
  std::vector<OpenRun*> open_;         // under helpMutex_
  std::atomic<size_t> openCount_{0};   // open_.size(), to look without the lock
  std::atomic<unsigned> opened_{0};    // Runs opened so far: a spinning waiter watches it
  std::atomic<unsigned> sleepers_{0};  // waiters on woken_, or about to be

  std::vector<PoolThread*> idle_;
  std::vector<std::unique_ptr<PoolThread>> threads_;  // last: joined first
};

}  // namespace teskar

#endif  // FOUNDATION_THREAD_POOL_H_
