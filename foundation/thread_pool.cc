// Each pool thread has a mailbox of one task. A task passes through it under the
// state's hand-over: the caller writes the task before the state turns kTask, the
// thread reads it after seeing kTask. The thread goes back to the idle list as soon
// as its task has run, before it tells the waiter. So the next task is most likely
// handed to a thread that is still watching for work, which costs no wake-up.
//
// Helping: a Run with tasks left over once it has handed out what it could is listed
// as open. Each piece of work (a Run, a handed task on a pool thread) has a Scope
// pointing to the one it was opened in; a waiter takes tasks only of open Runs whose
// chain of Scopes reaches the work it waits for. That work is alive while they are,
// so the chain is safe to walk under the help lock.

#include "foundation/thread_pool.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "foundation/spin_wait.h"

namespace teskar {

// One Run while it can take helpers: on the stack of the thread that called Run.
struct ThreadPool::OpenRun {
  OpenRun(unsigned tasks, const std::function<void(unsigned)>* task) : tasks(tasks), task(task) {}
  Scope scope;
  const unsigned tasks;
  const std::function<void(unsigned)>* const task;
  std::atomic<unsigned> next{0};     // the shared task counter
  unsigned room = 0;                 // threads that may still join; under helpMutex_
  std::atomic<unsigned> helpers{0};  // helpers in it; changed under helpMutex_
  std::exception_ptr failure;        // a helper's first; under helpMutex_

  bool TasksLeft() const { return next.load(std::memory_order_relaxed) < tasks; }
  // Takes tasks until none is left; an exception ends this thread's share.
  void Take() {
    for (unsigned t = next++; t < tasks; t = next++) (*task)(t);
  }
};

const ThreadPool::Scope*& ThreadPool::Current() {
  static thread_local const Scope* current = nullptr;
  return current;
}

class ThreadPool::PoolThread {
 public:
  // Starts the thread; throws std::system_error when none can be had.
  PoolThread(ThreadPool* pool, bool spin, std::chrono::microseconds watch)
      : pool_(pool), spin_(spin), watch_(watch) {
    thread_ = std::thread(&PoolThread::Loop, this);
  }
  ~PoolThread() {
    Stop();
    thread_.join();
  }

  // Asks the thread to end once it is idle, without waiting for it.
  void Stop() { Set(kStop); }

  // REQUIRES: the thread is idle and off the idle list.
  void Start(std::function<void()> task, HandedTask* handed) {
    task_ = std::move(task);
    handed_ = handed;
    Set(kTask);
  }

 private:
  enum State { kIdle, kTask, kStop };

  void Set(State state) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      state_.store(state, std::memory_order_release);
    }
    changed_.notify_all();
  }

  void Loop() {
    auto called = [this] { return state_.load(std::memory_order_acquire) != kIdle; };
    // A thread that has just finished a task is often handed the next one within
    // microseconds: watching for it first pays (spin_wait.h).
    for (;;) {
      if (!spin_ || !SpinUntil(called, watch_)) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, called);
      }
      if (state_.load(std::memory_order_acquire) == kStop) return;
      // An exception (running out of memory above all) must not end the process
      // here: it is passed back to the thread that waits for the task.
      std::exception_ptr failure;
      HandedTask* handed = handed_;
      Current() = &handed->scope_;
      try {
        task_();
      } catch (...) {
        failure = std::current_exception();
      }
      Current() = nullptr;
      task_ = nullptr;
      handed->failure_ = failure;
      handed_ = nullptr;
      state_.store(kIdle, std::memory_order_release);
      pool_->GiveBack(this);
      handed->Finish();  // the HandedTask may be gone once this returns
      // A Run that opened while no thread was idle may still have tasks left.
      while (pool_->HelpWhileIdle(this)) {
      }
    }
  }

  ThreadPool* const pool_;
  const bool spin_;
  const std::chrono::microseconds watch_;
  std::atomic<int> state_{kIdle};  // changed under the lock, read without it to spin
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  HandedTask* handed_ = nullptr;
  std::thread thread_;
};

ThreadPool::ThreadPool(unsigned limit, bool spin, std::chrono::microseconds watch)
    : spin_(spin), watch_(watch), limit_(limit) {}

// Every thread is told to stop before any is waited for, so that they wake and end
// together rather than one after the other.
ThreadPool::~ThreadPool() {
  for (const std::unique_ptr<PoolThread>& poolThread : threads_) poolThread->Stop();
}

void ThreadPool::SetLimit(unsigned limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = limit;
}

ThreadPool::PoolThread* ThreadPool::TakeIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!idle_.empty()) {
    PoolThread* poolThread = idle_.back();
    idle_.pop_back();
    return poolThread;
  }
  if (threads_.size() >= limit_) return nullptr;
  try {
    threads_.push_back(std::make_unique<PoolThread>(this, spin_, watch_));
  } catch (const std::exception&) {
    return nullptr;  // no thread to be had: the caller does the work
  }
  return threads_.back().get();
}

void ThreadPool::GiveBack(PoolThread* poolThread) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(poolThread);
}

void ThreadPool::Run(unsigned tasks, unsigned threads, const std::function<void(unsigned)>& task) {
  const unsigned wanted = threads == 0 || threads > tasks ? tasks : threads;
  OpenRun run(tasks, &task);
  const Scope* outside = Current();
  run.scope.parent = outside;
  Current() = &run.scope;  // the handed tasks and nested Runs are within this one
  std::vector<HandedTask> others(wanted > 1 ? wanted - 1 : 0);
  unsigned started = 0;
  for (HandedTask& other : others) {
    if (!other.Start(this, [&run] { run.Take(); })) break;  // no more idle threads
    ++started;
  }
  // Short of threads: a waiter whose work this Run belongs to may join in.
  const bool listed = started + 1 < wanted;
  if (listed) {
    {
      std::lock_guard<std::mutex> lock(helpMutex_);
      run.room = wanted - 1 - started;
      open_.push_back(&run);
      openCount_.store(open_.size(), std::memory_order_relaxed);
      opened_.fetch_add(1, std::memory_order_release);
    }
    woken_.notify_all();
  }
  std::exception_ptr failure;
  try {
    run.Take();
  } catch (...) {
    failure = std::current_exception();
  }
  Current() = outside;
  if (listed) {
    std::lock_guard<std::mutex> lock(helpMutex_);
    for (size_t i = 0; i < open_.size(); ++i) {
      if (open_[i] == &run) {
        open_[i] = open_.back();
        open_.pop_back();
        openCount_.store(open_.size(), std::memory_order_relaxed);
        break;
      }
    }
  }
  // Every task is taken; the threads that started or joined in finish theirs, and
  // this thread helps with the Runs their tasks opened meanwhile. `run` and `task`
  // must outlive every helper. The first failure of any of them goes on to the
  // caller.
  for (HandedTask& other : others) {
    other.DropWithin(&run.scope);
    if (failure == nullptr) failure = other.TakeFailure();
  }
  if (listed) {
    HelpUntil(&run.scope, [&run] { return run.helpers.load(std::memory_order_acquire) == 0; });
    if (failure == nullptr) failure = run.failure;
  }
  if (failure != nullptr) std::rethrow_exception(failure);
}

ThreadPool::OpenRun* ThreadPool::Helpable(const Scope* within) const {
  for (OpenRun* run : open_) {
    if (run->room == 0 || !run->TasksLeft()) continue;
    if (within == nullptr) return run;
    for (const Scope* scope = run->scope.parent; scope != nullptr; scope = scope->parent) {
      if (scope == within) return run;
    }
  }
  return nullptr;
}

void ThreadPool::HelpUntil(const Scope* within, const std::function<bool()>& ready) {
  for (;;) {
    if (spin_) {
      // Watches for the end, or for a Run to open, before it sleeps (spin_wait.h).
      const unsigned seen = opened_.load(std::memory_order_acquire);
      SpinUntil([&] { return ready() || opened_.load(std::memory_order_acquire) != seen; }, watch_);
    }
    // Most waits end here, without the lock every waiter shares.
    if (ready()) return;
    OpenRun* run = nullptr;
    {
      std::unique_lock<std::mutex> lock(helpMutex_);
      sleepers_.fetch_add(1);  // before the look: pairs with Finish
      woken_.wait(lock, [&] { return ready() || (run = Helpable(within)) != nullptr; });
      sleepers_.fetch_sub(1);
      if (ready()) return;
      --run->room;
      run->helpers.fetch_add(1, std::memory_order_relaxed);
    }
    Help(run);  // no lock is held while the tasks run
  }
}

bool ThreadPool::HelpWhileIdle(PoolThread* poolThread) {
  if (openCount_.load(std::memory_order_relaxed) == 0) return false;
  OpenRun* run;
  {
    std::lock_guard<std::mutex> help(helpMutex_);
    run = Helpable(nullptr);
    if (run == nullptr) return false;
    // The only place that holds both locks, always in this order.
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = std::find(idle_.begin(), idle_.end(), poolThread);
    if (at == idle_.end()) return false;  // taken: a task is on its way
    idle_.erase(at);
    --run->room;
    run->helpers.fetch_add(1, std::memory_order_relaxed);
  }
  Help(run);
  GiveBack(poolThread);
  return true;
}

void ThreadPool::Help(OpenRun* run) {
  const Scope* outside = Current();
  Current() = &run->scope;
  std::exception_ptr failure;
  try {
    run->Take();
  } catch (...) {
    failure = std::current_exception();
  }
  Current() = outside;
  // Notified under the lock: the Run's thread takes it before it returns, so neither
  // the Run nor a pool it may then destroy is gone while this still touches them.
  std::lock_guard<std::mutex> lock(helpMutex_);
  if (run->failure == nullptr) run->failure = failure;
  ++run->room;
  run->helpers.fetch_sub(1, std::memory_order_release);
  woken_.notify_all();
}

ThreadPool::HandedTask::~HandedTask() { Drop(); }

bool ThreadPool::HandedTask::Start(ThreadPool* pool, std::function<void()> task) {
  pool_ = pool;
  scope_.parent = Current();
  PoolThread* poolThread = pool->TakeIdle();
  if (poolThread == nullptr) {
    kept_ = std::move(task);
    state_.store(kKept, std::memory_order_relaxed);
    return false;
  }
  state_.store(kRunning, std::memory_order_relaxed);
  poolThread->Start(std::move(task), this);
  return true;
}

void ThreadPool::HandedTask::Finish() {
  // The HandedTask may be destroyed as soon as the state turns kDone: only the pool
  // is touched after that, whose help members outlive its threads.
  ThreadPool* pool = pool_;
  state_.store(kDone);
  // A waiter counts itself a sleeper under the lock before it looks at the state, so
  // either it sees kDone or this sees it; then taking the lock makes sure it is
  // asleep, or has not looked yet, before the notice.
  if (pool->sleepers_.load() != 0) {
    { std::lock_guard<std::mutex> lock(pool->helpMutex_); }
    pool->woken_.notify_all();
  }
}

void ThreadPool::HandedTask::Wait() {
  if (state_.load(std::memory_order_relaxed) == kKept) {
    std::function<void()> task = std::move(kept_);
    kept_ = nullptr;
    state_.store(kEmpty, std::memory_order_relaxed);
    task();
    return;
  }
  Drop();
  if (std::exception_ptr failure = TakeFailure()) std::rethrow_exception(failure);
}

std::exception_ptr ThreadPool::HandedTask::TakeFailure() {
  std::exception_ptr failure = failure_;
  failure_ = nullptr;
  return failure;
}

void ThreadPool::HandedTask::Drop() { DropWithin(&scope_); }

void ThreadPool::HandedTask::DropWithin(const Scope* within) {
  // Acquire: the failure the task's thread wrote before kDone is read after.
  const int state = state_.load(std::memory_order_acquire);
  if (state == kEmpty) return;
  if (state == kKept) {
    kept_ = nullptr;
  } else if (state == kRunning) {
    // A pipeline waits for each item in turn, most often for microseconds: HelpUntil
    // spins first where that pays.
    pool_->HelpUntil(within, [this] { return state_.load(std::memory_order_acquire) == kDone; });
  }
  state_.store(kEmpty, std::memory_order_relaxed);
}

}  // namespace teskar
