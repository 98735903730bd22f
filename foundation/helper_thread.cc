// The job passes through job_ under the state's hand-over: the caller writes it
// before the state turns kJob, the thread reads it after seeing kJob, and the caller
// touches it again only after seeing kIdle.

#include "foundation/helper_thread.h"

#include <exception>

#include "foundation/spin_wait.h"

HelperThread::HelperThread() {
  try {
    thread_ = std::thread(&HelperThread::Loop, this);
  } catch (const std::exception&) {
    // No thread: Start() runs the jobs.
  }
}

HelperThread::~HelperThread() {
  if (!thread_.joinable()) return;
  Wait();
  Set(kStop);
  thread_.join();
}

void HelperThread::Set(State state) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.store(state, std::memory_order_release);
  }
  changed_.notify_all();
}

void HelperThread::Start(std::function<void()> job) {
  if (!thread_.joinable()) {
    job();
    return;
  }
  job_ = std::move(job);
  Set(kJob);
}

void HelperThread::Wait() {
  if (!thread_.joinable()) return;
  auto idle = [this] { return state_.load(std::memory_order_acquire) == kIdle; };
  if (SpinningPays() && SpinUntil(idle)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, idle);
}

void HelperThread::Loop() {
  auto called = [this] { return state_.load(std::memory_order_acquire) != kIdle; };
  for (;;) {
    if (!SpinningPays() || !SpinUntil(called)) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, called);
    }
    if (state_.load(std::memory_order_acquire) == kStop) return;
    job_();
    job_ = nullptr;
    Set(kIdle);
  }
}
