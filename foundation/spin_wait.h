// Waiting for another thread without going to sleep at once. Threads that hand
// pieces of a stream to each other wait for each other once per piece, and waking a
// sleeping thread costs tens of microseconds on virtual machines, about as much as
// copying a piece: a waiter that first watches for a while, then sleeps, costs
// nothing when the other side is about to deliver and little when it is not.

#ifndef FOUNDATION_SPIN_WAIT_H_
#define FOUNDATION_SPIN_WAIT_H_

#include <chrono>
#include <thread>

// True where spinning can pay: with fewer processors the spinner would take the
// processor from the thread it waits for.
inline bool SpinningPays() {
  static const bool pays = std::thread::hardware_concurrency() >= 4;
  return pays;
}

// Calls `ready` until it holds or about a hundred microseconds have passed, and
// returns whether it held. Does not call it again after a true answer.
template <class Ready>
bool SpinUntil(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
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

#endif  // FOUNDATION_SPIN_WAIT_H_
