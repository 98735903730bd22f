// One thread kept for short jobs that a caller hands over many times in a row, such
// as a share of the work on each piece of a stream: starting a thread per job would
// cost more than the job. The helper watches for the next job for a while before it
// sleeps, and so does the caller waiting for a job to finish (spin_wait.h).

#ifndef FOUNDATION_HELPER_THREAD_H_
#define FOUNDATION_HELPER_THREAD_H_

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class HelperThread {
 public:
  // Starts the thread; where none can be had, Start() runs each job itself.
  HelperThread();
  // Waits for the job in hand, then ends the thread.
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Hands `job` over to the thread. REQUIRES: no job in hand (Wait() since the last).
  void Start(std::function<void()> job);
  // Returns once the job handed over has finished; at once when there is none.
  void Wait();

 private:
  enum State { kIdle, kJob, kStop };
  void Loop();
  void Set(State state);

  std::atomic<int> state_{kIdle};  // changed under the lock, read without it to spin
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  std::thread thread_;
};

#endif  // FOUNDATION_HELPER_THREAD_H_
