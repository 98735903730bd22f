// The thread pool and the ordered pipeline. Every task runs once whatever the
// threads at hand, and nothing waits for a thread that is not there. A pipeline
// consumes its items in order on the calling thread, with no more in hand than it
// was given room for.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ordered_pipeline.h"
#include "foundation/thread_pool.h"

using namespace teskar;

namespace {

TEST(ThreadPool, RunDoesEveryTaskOnceWhateverTheThreads) {
  for (unsigned limit : {0u, 1u, 3u, 8u}) {
    ThreadPool pool(limit, limit % 2 == 1);
    for (unsigned tasks : {0u, 1u, 7u, 100u}) {
      for (unsigned threads : {0u, 1u, 2u, 16u}) {
        std::vector<std::atomic<int>> done(tasks);
        // Tasks that split their own work again, as a build's layout does on a pool
        // thread, must not wait for threads the outer split holds.
        pool.Run(tasks, threads, [&](unsigned t) {
          std::atomic<int> inner{0};
          pool.Run(3, 3, [&](unsigned) { ++inner; });
          if (inner == 3) ++done[t];
        });
        for (unsigned t = 0; t < tasks; ++t) {
          EXPECT_EQ(done[t], 1) << "limit " << limit << ", " << tasks << " tasks, " << threads
                                << " threads, task " << t;
        }
      }
    }
  }
}

TEST(ThreadPool, ATaskNoThreadTookRunsWhereItIsWaitedForOrNotAtAll) {
  ThreadPool pool(0, false);
  const std::thread::id here = std::this_thread::get_id();
  std::thread::id ranOn;
  ThreadPool::HandedTask handed;
  EXPECT_FALSE(handed.Start(&pool, [&] { ranOn = std::this_thread::get_id(); }));
  handed.Wait();
  EXPECT_EQ(ranOn, here);
  bool ran = false;
  ThreadPool::HandedTask dropped;
  dropped.Start(&pool, [&] { ran = true; });
  dropped.Drop();
  EXPECT_FALSE(ran);
}

// Running out of memory on a pool thread must reach the caller, which ends the run
// cleanly; left on the pool thread it would end the process.
TEST(ThreadPool, AnExceptionOfAnyTaskIsThrownAgainInTheCaller) {
  ThreadPool pool(4, false);
  for (unsigned failing : {0u, 5u, 31u}) {
    EXPECT_THROW(pool.Run(32, 4,
                          [&](unsigned t) {
                            // Slow enough that the pool threads take tasks too.
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            if (t == failing) throw std::bad_alloc();
                          }),
                 std::bad_alloc)
        << "task " << failing;
  }
  ThreadPool::HandedTask handed;
  if (handed.Start(&pool, [] { throw std::bad_alloc(); })) {
    EXPECT_THROW(handed.Wait(), std::bad_alloc);
  }
  // The pool goes on working afterwards.
  std::atomic<int> after{0};
  pool.Run(8, 4, [&](unsigned) { ++after; });
  EXPECT_EQ(after, 8);
}

// Waits until `count` reaches `goal`, for a few seconds at most: a fault shows as a
// failed expectation rather than a hung test.
bool Reaches(const std::atomic<int>& count, int goal) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (count.load() < goal) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

// With one pool thread busy with a handed task that splits into a Run, the thread
// waiting for the handed task is the only other one: unless it takes tasks of that
// Run, its processor stays idle. Each task here waits until `width` tasks run at
// once, which only a waiter that helps makes possible; the Run's thread count is
// kept even with helpers.
TEST(ThreadPool, AWaiterTakesTasksOfTheRunsOfTheWorkItWaitsFor) {
  for (bool spin : {false, true}) {
    for (unsigned threads : {0u, 2u}) {
      ThreadPool pool(1, spin);
      std::atomic<int> running{0};
      std::atomic<int> most{0};
      std::atomic<int> together{0};
      std::atomic<int> byWaiter{0};
      const std::thread::id waiter = std::this_thread::get_id();
      ThreadPool::HandedTask handed;
      ASSERT_TRUE(handed.Start(&pool, [&] {
        pool.Run(6, threads, [&](unsigned) {
          const int now = ++running;
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          ++together;
          if (Reaches(together, 2)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          if (std::this_thread::get_id() == waiter) ++byWaiter;
          --running;
        });
      }));
      handed.Wait();
      EXPECT_EQ(most, 2) << "spin " << spin << ", threads " << threads;
      EXPECT_GT(byWaiter, 0) << "spin " << spin << ", threads " << threads;
      EXPECT_EQ(together, 6);
    }
  }
}

// A task that a waiter took throws on the waiter's thread; the Run it belongs to,
// on the pool thread, throws it again, and so the handed task's Wait does.
TEST(ThreadPool, AnExceptionOfATaskAWaiterTookIsThrownAgainByItsRun) {
  ThreadPool pool(1, false);
  const std::thread::id waiter = std::this_thread::get_id();
  std::atomic<int> started{0};
  ThreadPool::HandedTask handed;
  ASSERT_TRUE(handed.Start(&pool, [&] {
    pool.Run(2, 0, [&](unsigned) {
      ++started;
      Reaches(started, 2);  // the waiter holds the other task
      if (std::this_thread::get_id() == waiter) throw std::bad_alloc();
    });
  }));
  EXPECT_THROW(handed.Wait(), std::bad_alloc);
  EXPECT_EQ(started, 2);
}

// A thread that waits for one piece of work must not take tasks of a Run outside
// it: such a task may wait for what the waiter does next, as a build's read of the
// last record waits for the data file's writer. Here the outside Run's tasks wait
// for the waiter to be done.
TEST(ThreadPool, AWaiterTakesNoTaskOfWorkItDoesNotWaitFor) {
  ThreadPool pool(1, false);
  std::atomic<int> opened{0};
  std::atomic<int> waiterDone{0};
  std::atomic<int> stuck{0};
  ThreadPool::HandedTask handed;
  ASSERT_TRUE(handed.Start(&pool, [&] {
    Reaches(opened, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }));
  std::thread outside([&] {
    pool.Run(3, 0, [&](unsigned) {
      ++opened;
      if (!Reaches(waiterDone, 1)) ++stuck;
    });
  });
  handed.Wait();
  ++waiterDone;
  outside.join();
  EXPECT_EQ(stuck, 0);
}

// Helpers nest: the builds of a pipeline split into Runs whose tasks split again,
// while the calling thread waits for the builds and the pool threads finish theirs.
TEST(ThreadPool, HelpingDoesEveryNestedTaskOnce) {
  for (unsigned limit : {1u, 2u, 5u}) {
    for (bool claimed : {false, true}) {
      ThreadPool pool(limit, limit == 2);
      const size_t count = 12;
      std::vector<std::atomic<int>> done(count * 8 * 4);
      PipelineSteps steps;
      steps.claimed = claimed;
      steps.produce = [&](size_t k) {
        pool.Run(8, 0, [&](unsigned t) {
          pool.Run(4, 0, [&](unsigned u) { ++done[(k * 8 + t) * 4 + u]; });
        });
      };
      steps.consume = [](size_t) { return true; };
      ASSERT_TRUE(RunInOrder(&pool, count, claimed ? 3 : 2, steps));
      for (size_t i = 0; i < done.size(); ++i) {
        ASSERT_EQ(done[i], 1) << "limit " << limit << ", claimed " << claimed << ", task " << i;
      }
    }
  }
}

// What a pipeline did, as seen from its steps.
struct Trace {
  std::mutex mutex;
  std::vector<std::string> calling;  // the calling thread's steps, in order
  std::vector<int> produced;         // times each item was produced
  std::vector<int> stage;            // 0 none, 1 prepared, 2 produced, 3 consumed
  int inHand = 0;
  int mostInHand = 0;
  bool offThread = false;  // a calling-thread step ran on another thread
};

PipelineSteps TracedSteps(Trace* trace, size_t count, size_t stopAt, uint32_t seed, bool claimed) {
  trace->produced.assign(count, 0);
  trace->stage.assign(count, 0);
  const std::thread::id caller = std::this_thread::get_id();
  auto onCaller = [trace, caller](const std::string& what) {
    if (std::this_thread::get_id() != caller) trace->offThread = true;
    std::lock_guard<std::mutex> lock(trace->mutex);
    trace->calling.push_back(what);
  };
  PipelineSteps steps;
  steps.claimed = claimed;
  steps.prepare = [=](size_t k) {
    onCaller("prepare " + std::to_string(k));
    std::lock_guard<std::mutex> lock(trace->mutex);
    trace->stage[k] = 1;
    trace->mostInHand = std::max(trace->mostInHand, ++trace->inHand);
  };
  steps.produce = [=](size_t k) {
    // Later items often finish first.
    std::mt19937 random(seed + static_cast<uint32_t>(k));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
    std::lock_guard<std::mutex> lock(trace->mutex);
    ++trace->produced[k];
    if (trace->stage[k] == 1) trace->stage[k] = 2;
  };
  steps.announce = [=](size_t k) { onCaller("announce " + std::to_string(k)); };
  steps.consume = [=](size_t k) {
    onCaller("consume " + std::to_string(k));
    std::lock_guard<std::mutex> lock(trace->mutex);
    if (trace->stage[k] == 2) trace->stage[k] = 3;
    --trace->inHand;
    return k != stopAt;
  };
  return steps;
}

TEST(OrderedPipeline, ConsumesInOrderWhateverOrderTheItemsAreProducedIn) {
  ThreadPool pool(4, true);
  for (bool claimed : {false, true}) {
    for (size_t ahead : {1u, 2u, 4u, 7u}) {
      SCOPED_TRACE("ahead " + std::to_string(ahead) + (claimed ? ", claimed" : ""));
      const size_t count = 40;
      Trace trace;
      ASSERT_TRUE(RunInOrder(&pool, count, ahead, TracedSteps(&trace, count, count, 7, claimed)));
      EXPECT_FALSE(trace.offThread);
      EXPECT_LE(trace.mostInHand, static_cast<int>(ahead));
      size_t consumed = 0;
      size_t prepared = 0;
      for (const std::string& step : trace.calling) {
        if (step.rfind("prepare ", 0) == 0) {
          EXPECT_EQ(step, "prepare " + std::to_string(prepared++));
        } else if (step.rfind("announce ", 0) == 0) {
          EXPECT_EQ(step, "announce " + std::to_string(consumed));
        } else {
          EXPECT_EQ(step, "consume " + std::to_string(consumed++));
        }
      }
      EXPECT_EQ(consumed, count);
      for (size_t k = 0; k < count; ++k) {
        EXPECT_EQ(trace.produced[k], 1) << "item " << k;
        EXPECT_EQ(trace.stage[k], 3) << "item " << k << ": prepared, produced, consumed in turn";
      }
    }
  }
}

TEST(OrderedPipeline, AStoppedPipelineConsumesNothingAfterTheStop) {
  for (bool claimed : {false, true}) {
    SCOPED_TRACE(claimed ? "claimed" : "handed out");
    ThreadPool pool(3, false);
    const size_t count = 30;
    const size_t stopAt = 9;
    const size_t ahead = 4;
    Trace trace;
    EXPECT_FALSE(RunInOrder(&pool, count, ahead, TracedSteps(&trace, count, stopAt, 11, claimed)));
    EXPECT_EQ(trace.calling.back(), "consume " + std::to_string(stopAt));
    // Production under way has ended: nothing changes after the return.
    const std::vector<int> produced = trace.produced;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(trace.produced, produced);
    for (size_t k = 0; k < count; ++k) {
      EXPECT_LE(trace.produced[k], 1) << "item " << k;
      if (k > stopAt + ahead - 1) {
        EXPECT_EQ(trace.stage[k], 0) << "item " << k << " was prepared";
      }
    }
  }
}

// An item whose production throws, on whatever thread produced it, throws from
// RunInOrder at its turn: the items before it are consumed, it and those after not.
TEST(OrderedPipeline, AFailedProductionIsThrownAtItsTurn) {
  for (bool claimed : {false, true}) {
    SCOPED_TRACE(claimed ? "claimed" : "handed out");
    ThreadPool pool(3, true);
    const size_t count = 20;
    const size_t failing = 7;
    std::vector<size_t> consumed;
    PipelineSteps steps;
    steps.claimed = claimed;
    steps.produce = [&](size_t k) {
      std::this_thread::sleep_for(std::chrono::microseconds(50 * (k % 3)));
      if (k == failing) throw std::bad_alloc();
    };
    steps.consume = [&](size_t k) {
      consumed.push_back(k);
      return true;
    };
    EXPECT_THROW(RunInOrder(&pool, count, 3, steps), std::bad_alloc);
    ASSERT_EQ(consumed.size(), failing);
    for (size_t k = 0; k < failing; ++k) EXPECT_EQ(consumed[k], k);
  }
}

}  // namespace
