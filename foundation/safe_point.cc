// The flag is a lock-free atomic, the one kind of object a signal handler may set.

#include "foundation/safe_point.h"

#include <atomic>
#include <thread>

namespace teskar {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");

std::atomic<void (*)()> keepAlive{nullptr};
// Written once by SetKeepAliveHook before the run starts, read by every safe point.
std::atomic<std::thread::id> keepAliveThread{};

}  // namespace

void RequestInterrupt() { interrupted.store(true, std::memory_order_relaxed); }

bool InterruptRequested() { return interrupted.load(std::memory_order_relaxed); }

void SetKeepAliveHook(void (*hook)()) {
  keepAliveThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  keepAlive.store(hook, std::memory_order_release);
}

bool AtSafePoint() {
  void (*hook)() = keepAlive.load(std::memory_order_acquire);
  if (hook != nullptr &&
      keepAliveThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    hook();
  }
  return InterruptRequested();
}

}  // namespace teskar
