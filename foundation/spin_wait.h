// Waiting for another thread without going to sleep at once. The thread pool's
// threads wait for their next task, and a pipeline's calling thread for the next
// item, once per piece of a stream. Waking a sleeping thread costs tens of
// microseconds on virtual machines, about as much as copying a piece. A waiter that
// first watches for a while, then sleeps, costs nothing when the other side is about
// to deliver and little when it is not. Measured (docs/benchmarks.md): without it,
// packing and extracting archives ran 10 to 20% slower, and a pipeline of 100 us
// items lost 30% to its hand-overs. Whether it pays at all, and how long to watch, is
// the thread budget's call (platform/thread_budget.h): with few processors it does
// not pay, and where waking costs more the watch is longer.

#ifndef FOUNDATION_SPIN_WAIT_H_
#define FOUNDATION_SPIN_WAIT_H_

#include <chrono>

namespace teskar {

// How long a waiter watches unless told otherwise.
constexpr std::chrono::microseconds kSpinWatch{100};

// Calls `ready` until it holds or about `watch` has passed, and returns whether it
// held. Does not call it again after a true answer.
template <class Ready>
bool SpinUntil(Ready ready, std::chrono::microseconds watch = kSpinWatch) {
  const auto until = std::chrono::steady_clock::now() + watch;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

}  // namespace teskar

#endif  // FOUNDATION_SPIN_WAIT_H_
