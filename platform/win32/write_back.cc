// The write-back thread of the Win32 file layer.
//
// Windows has no request to start a write-back without waiting for it. So a thread
// of its own flushes the file (all of it, whatever the range) while the caller goes
// on writing, on a duplicate of the file's handle, which the caller may close at any
// time. While one flush runs, further requests are dropped. A flush of the thread's
// that fails is kept for the FlushFile() of the same handle, which first waits for
// the thread: the system may report a failed write-back to one flush only. Removing
// or renaming a file waits for the thread too, whose handle would stand in the way.

#include "platform/win32/write_back.h"

namespace teskar {

namespace platform {

namespace {

class WriteBackThread {
 public:
  void Start(HANDLE file) {
    ::AcquireSRWLockExclusive(&lock_);
    const bool idle = pending_ == nullptr && !busy_;
    ::ReleaseSRWLockExclusive(&lock_);
    if (!idle) return;
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      return;
    }
    ::AcquireSRWLockExclusive(&lock_);
    if (!started_) {
      // Never joined: it waits for work until the process ends.
      HANDLE thread = ::CreateThread(nullptr, 64 << 10, &WriteBackThread::Run, this,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
      if (thread != nullptr) {
        ::CloseHandle(thread);
        started_ = true;
      }
    }
    if (!started_ || pending_ != nullptr || busy_) {
      ::ReleaseSRWLockExclusive(&lock_);
      ::CloseHandle(copy);
      return;
    }
    pending_ = copy;
    pendingFor_ = file;
    ::ReleaseSRWLockExclusive(&lock_);
    ::WakeAllConditionVariable(&changed_);
  }

  // Waits until no flush of the thread's is waiting or running. False when one for
  // `file` has failed since the last call for it.
  bool Settle(HANDLE file) {
    ::AcquireSRWLockExclusive(&lock_);
    while (pending_ != nullptr || busy_) {
      ::SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    }
    const bool failed = file != nullptr && failedFor_ == file;
    if (failed) failedFor_ = nullptr;
    ::ReleaseSRWLockExclusive(&lock_);
    return !failed;
  }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<WriteBackThread*>(self)->Loop();
    return 0;
  }

  void Loop() {
    for (;;) {
      ::AcquireSRWLockExclusive(&lock_);
      while (pending_ == nullptr) ::SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
      HANDLE file = pending_;
      HANDLE original = pendingFor_;
      pending_ = nullptr;
      busy_ = true;
      ::ReleaseSRWLockExclusive(&lock_);
      const bool flushed = ::FlushFileBuffers(file) != 0;
      ::CloseHandle(file);
      ::AcquireSRWLockExclusive(&lock_);
      busy_ = false;
      if (!flushed) failedFor_ = original;
      ::ReleaseSRWLockExclusive(&lock_);
      ::WakeAllConditionVariable(&changed_);
    }
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  HANDLE pending_ = nullptr;     // the duplicate to flush next
  HANDLE pendingFor_ = nullptr;  // the caller's handle it was made from
  HANDLE failedFor_ = nullptr;   // the caller's handle of the last failed flush
  bool busy_ = false;
  bool started_ = false;
};

WriteBackThread writeBack;  // constant-initialized

}  // namespace

void StartBackgroundFlush(HANDLE file) { writeBack.Start(file); }

bool SettleWriteBack(HANDLE file) { return writeBack.Settle(file); }

void WaitForWriteBack() { writeBack.Settle(nullptr); }

}  // namespace platform

}  // namespace teskar
