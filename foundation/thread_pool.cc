// Each pool thread has a mailbox of one task. A task passes through it under the
// state's hand-over: the caller writes the task before the state turns kTask, the
// thread reads it after seeing kTask. The thread goes back to the idle list as soon
// as its task has run, before it tells the waiter. So the next task is most likely
// handed to a thread that is still watching for work, which costs no wake-up.

#include "foundation/thread_pool.h"

#include <exception>
#include <thread>
#include <utility>

#include "foundation/spin_wait.h"

namespace teskar {

class ThreadPool::PoolThread {
 public:
  // Starts the thread; throws std::system_error when none can be had.
  PoolThread(ThreadPool* pool, bool spin) : pool_(pool), spin_(spin) {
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
      if (!spin_ || !SpinUntil(called)) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, called);
      }
      if (state_.load(std::memory_order_acquire) == kStop) return;
      // An exception (running out of memory above all) must not end the process
      // here: it is passed back to the thread that waits for the task.
      std::exception_ptr failure;
      try {
        task_();
      } catch (...) {
        failure = std::current_exception();
      }
      task_ = nullptr;
      HandedTask* handed = handed_;
      handed->failure_ = failure;
      handed_ = nullptr;
      state_.store(kIdle, std::memory_order_release);
      pool_->GiveBack(this);
      handed->Finish();  // the HandedTask may be gone once this returns
    }
  }

  ThreadPool* const pool_;
  const bool spin_;
  std::atomic<int> state_{kIdle};  // changed under the lock, read without it to spin
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  HandedTask* handed_ = nullptr;
  std::thread thread_;
};

ThreadPool::ThreadPool(unsigned limit, bool spin) : spin_(spin), limit_(limit) {}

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
    threads_.push_back(std::make_unique<PoolThread>(this, spin_));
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
  std::atomic<unsigned> next{0};
  auto take = [&next, tasks, &task] {
    for (unsigned t = next++; t < tasks; t = next++) task(t);
  };
  std::vector<HandedTask> others(wanted > 1 ? wanted - 1 : 0);
  for (HandedTask& other : others) {
    if (!other.Start(this, take)) break;  // no more idle threads
  }
  std::exception_ptr failure;
  try {
    take();
  } catch (...) {
    failure = std::current_exception();
  }
  // Every task is taken; the threads that started finish theirs. The first failure
  // of any of them goes on to the caller.
  for (HandedTask& other : others) {
    other.Drop();
    if (failure == nullptr) failure = other.TakeFailure();
  }
  if (failure != nullptr) std::rethrow_exception(failure);
}

ThreadPool::HandedTask::~HandedTask() { Drop(); }

bool ThreadPool::HandedTask::Start(ThreadPool* pool, std::function<void()> task) {
  spin_ = pool->spin_;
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
  // Notified under the lock: the waiter takes the lock before it returns, so the
  // HandedTask is not destroyed while this still touches it.
  std::lock_guard<std::mutex> lock(mutex_);
  state_.store(kDone, std::memory_order_release);
  done_.notify_all();
}

void ThreadPool::HandedTask::WaitUntilDone() {
  auto done = [this] { return state_.load(std::memory_order_acquire) == kDone; };
  // A pipeline waits for each item in turn, most often for microseconds.
  if (spin_) SpinUntil(done);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, done);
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

void ThreadPool::HandedTask::Drop() {
  const int state = state_.load(std::memory_order_relaxed);
  if (state == kEmpty) return;
  if (state == kKept) {
    kept_ = nullptr;
  } else {
    WaitUntilDone();
  }
  state_.store(kEmpty, std::memory_order_relaxed);
}

}  // namespace teskar
