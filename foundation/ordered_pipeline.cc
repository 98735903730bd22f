// Two ways to share the items out. Handed out in turn, item k's production goes to
// an idle pool thread when it is prepared, or stays for the calling thread at its
// turn. An item handed out while the pool thread is still busy with the one before
// thus stays for the calling thread, which forms it while the pool thread spins.
//
// Claimed, the items prepared and not yet taken are claimed in order, one at a time,
// from a shared counter, by whichever thread is free: up to `ahead` - 1 helpers
// handed to the pool, each claiming until none is left, and the calling thread
// itself, for the item whose turn it is and, while it waits for that item, for a
// later one that no helper is free to take. The calling thread sleeps only when
// every prepared item is claimed. Then no helper can claim another until the
// calling thread prepares more, so the helper holding the awaited item ends right
// after it, and waiting for that helper (which helps with the Runs its item opened)
// is waiting for the item.

#include "foundation/ordered_pipeline.h"

#include <atomic>
#include <exception>
#include <memory>
#include <vector>

#include "foundation/spin_wait.h"

namespace teskar {

namespace {

class Pipeline {
 public:
  Pipeline(ThreadPool* pool, size_t count, size_t ahead, const PipelineSteps& steps)
      : pool_(pool),
        count_(count),
        ahead_(ahead),
        steps_(steps),
        slots_(new Slot[ahead]),
        helpers_(ahead - 1),
        state_(new std::atomic<int>[ahead - 1]) {
    for (size_t h = 0; h + 1 < ahead; ++h) state_[h].store(kIdle);
  }
  // Whatever way the run ends, no helper is left touching the steps.
  ~Pipeline() { StopHelpers(); }

  bool Run() {
    size_t prepared = 0;
    for (size_t k = 0; k < count_; ++k) {
      for (; prepared < count_ && prepared < k + ahead_; ++prepared) {
        if (steps_.prepare) steps_.prepare(prepared);
      }
      open_.store(prepared, std::memory_order_release);
      StartHelpers();
      if (steps_.announce) steps_.announce(k);
      AwaitItem(k);
      if (!steps_.consume(k)) return false;
    }
    return true;
  }

 private:
  // What became of one item: claimed by whom, and done. Item k uses slot k % ahead.
  struct Slot {
    std::atomic<size_t> claimed{0};  // k + 1 once item k is claimed
    std::atomic<size_t> done{0};     // k + 1 once item k is produced
    size_t helper = 0;               // who claimed it, set before `claimed`
    std::exception_ptr failure;      // what its production threw
  };
  static constexpr size_t kCaller = SIZE_MAX;
  // A helper is idle (not handed out), looking for an item, or producing one.
  enum HelperState { kIdle, kLooking, kProducing };

  size_t Unclaimed() const {
    return open_.load(std::memory_order_acquire) - next_.load(std::memory_order_acquire);
  }

  // Claims the next item no thread took, if one is prepared; false when none is.
  bool Claim(size_t who, size_t* item) {
    size_t n = next_.load(std::memory_order_relaxed);
    for (;;) {
      if (stop_.load(std::memory_order_relaxed) || n >= open_.load(std::memory_order_acquire)) {
        return false;
      }
      if (next_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) break;
    }
    Slot& slot = slots_[n % ahead_];
    slot.helper = who;
    slot.claimed.store(n + 1, std::memory_order_release);
    *item = n;
    return true;
  }

  // What the production throws, here or on a helper, is thrown at the item's turn.
  void Produce(size_t item) {
    Slot& slot = slots_[item % ahead_];
    try {
      steps_.produce(item);
    } catch (...) {
      slot.failure = std::current_exception();
    }
    slot.done.store(item + 1, std::memory_order_release);
  }

  void HelperLoop(size_t h) {
    size_t item;
    while (Claim(h, &item)) {
      state_[h].store(kProducing, std::memory_order_release);
      Produce(item);
      state_[h].store(kLooking, std::memory_order_release);
    }
    state_[h].store(kIdle, std::memory_order_release);
  }

  size_t HelpersIn(HelperState state) const {
    size_t n = 0;
    for (size_t h = 0; h < helpers_.size(); ++h) {
      if (state_[h].load(std::memory_order_acquire) == state) ++n;
    }
    return n;
  }

  // Hands out an idle helper for each prepared item that no thread took and no
  // looking helper is about to take; a helper that finds no idle pool thread is not
  // kept.
  void StartHelpers() {
    const size_t unclaimed = Unclaimed();
    size_t looking = HelpersIn(kLooking);
    for (size_t h = 0; h < helpers_.size() && unclaimed > looking; ++h) {
      if (state_[h].load(std::memory_order_acquire) != kIdle) continue;
      helpers_[h].Wait();  // its last loop has ended; this clears it
      state_[h].store(kLooking, std::memory_order_relaxed);
      if (!helpers_[h].Start(pool_, [this, h] { HelperLoop(h); })) {
        helpers_[h].Drop();
        state_[h].store(kIdle, std::memory_order_relaxed);
        return;  // no pool thread is idle
      }
      ++looking;
    }
  }

  // Returns once item k is produced, here or on a helper.
  void AwaitItem(size_t k) {
    Slot& slot = slots_[k % ahead_];
    // A helper handed out may take long to start when the processors are taken by
    // others: after a watch for it, the items it was to claim are taken here.
    bool watched = false;
    for (;;) {
      if (slot.done.load(std::memory_order_acquire) == k + 1) break;
      // Item k when no thread took it; a later item when every helper is busy.
      size_t item;
      if ((next_.load(std::memory_order_acquire) == k || watched || HelpersIn(kLooking) == 0) &&
          Claim(kCaller, &item)) {
        Produce(item);
        continue;
      }
      if (slot.claimed.load(std::memory_order_acquire) != k + 1) continue;  // being marked
      if (slot.helper == kCaller) continue;                                 // produced above
      if (Unclaimed() == 0) {
        helpers_[slot.helper].Wait();
        continue;
      }
      // A looking helper is about to claim the items left.
      watched = !SpinUntil([&] {
        return slot.done.load(std::memory_order_acquire) == k + 1 || Unclaimed() == 0 ||
               HelpersIn(kLooking) == 0;
      });
    }
    if (slot.failure) {
      std::exception_ptr failure = slot.failure;
      slot.failure = nullptr;
      std::rethrow_exception(failure);
    }
  }

  void StopHelpers() {
    stop_.store(true);
    for (ThreadPool::HandedTask& helper : helpers_) helper.Drop();
  }

  ThreadPool* const pool_;
  const size_t count_;
  const size_t ahead_;
  const PipelineSteps& steps_;
  std::unique_ptr<Slot[]> slots_;
  std::vector<ThreadPool::HandedTask> helpers_;
  std::unique_ptr<std::atomic<int>[]> state_;  // each helper's HelperState
  std::atomic<size_t> next_{0};                // the next item to claim
  std::atomic<size_t> open_{0};                // items prepared so far
  std::atomic<bool> stop_{false};
};

// Item k's production is handed out when the item is prepared, `ahead` - 1 items
// before its turn. Its HandedTask (k modulo `ahead`) is free again once it is
// consumed: by then item k + ahead is the next to be prepared.
bool HandOutInTurn(ThreadPool* pool, size_t count, size_t ahead, const PipelineSteps& steps) {
  std::vector<ThreadPool::HandedTask> producing(ahead);
  size_t prepared = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t handedOut = prepared;  // items before this were handed out
    for (; prepared < count && prepared < k + ahead; ++prepared) {
      if (steps.prepare) steps.prepare(prepared);
      if (prepared > k) {
        const size_t item = prepared;
        producing[item % ahead].Start(pool, [&steps, item] { steps.produce(item); });
      }
    }
    if (steps.announce) steps.announce(k);
    if (k < handedOut) {
      producing[k % ahead].Wait();
    } else {
      steps.produce(k);
    }
    if (!steps.consume(k)) {
      for (ThreadPool::HandedTask& task : producing) task.Drop();
      return false;
    }
  }
  return true;
}

}  // namespace

bool RunInOrder(ThreadPool* pool, size_t count, size_t ahead, const PipelineSteps& steps) {
  if (ahead == 0) ahead = 1;
  if (!steps.claimed) return HandOutInTurn(pool, count, ahead, steps);
  if (ahead > count) ahead = count > 0 ? count : 1;
  Pipeline pipeline(pool, count, ahead, steps);
  return pipeline.Run();
}

}  // namespace teskar
