// Win32 side of the installation lock: LockFileEx on one byte, tried without waiting
// and retried, so that an interrupt ends the wait as it would on POSIX.

#include "platform/install_lock.h"

#include <windows.h>

#include "foundation/safe_point.h"
#include "platform/files.h"

namespace platform {
namespace {

// An exclusive lock on the first byte of a file in the folder stands for the installation lock.
// TryTake opens the file and tries once; when the byte is busy it keeps the handle, and Wait
// retries on that handle until it gets the lock, fails or is interrupted. Release, which the
// destructor also calls, closes the handle.
constexpr DWORD kRetryMilliseconds = 20;

LockState LockFirstByte(HANDLE file) {
  OVERLAPPED at = {};  // offset 0
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return LockState::kHeld;
  }
  DWORD error = GetLastError();
  // Another holder's lock gives kBusy, which is worth retrying; other errors give kUnavailable,
  // which ends the attempt.
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockState::kBusy
                                                                     : LockState::kUnavailable;
}

}  // namespace

InstallLock::~InstallLock() { Release(); }

LockState InstallLock::TryTake(const char* folder) {
  std::string name = folder != nullptr && folder[0] != '\0' ? folder : ".";
  if (name.back() != '\\' && name.back() != '/') name += '\\';
  name += kInstallLockName;
  path_ = NativePath(name.c_str());
  // Full sharing lets several processes open the file at once, so they compete for the byte and
  // not for the open.
  HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LockState::kUnavailable;
  LockState state = LockFirstByte(file);
  if (state == LockState::kUnavailable) {
    CloseHandle(file);
    return state;
  }
  handle_ = reinterpret_cast<long long>(file);
  held_ = state == LockState::kHeld;
  return state;
}

LockState InstallLock::Wait() {
  if (handle_ < 0) return LockState::kUnavailable;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  while (!held_) {
    // Tested before each try, so a request made during the pause is seen once Sleep returns.
    if (InterruptRequested()) return LockState::kInterrupted;
    LockState state = LockFirstByte(file);
    if (state == LockState::kHeld) {
      held_ = true;
      break;
    }
    if (state == LockState::kUnavailable) return state;
    Sleep(kRetryMilliseconds);
  }
  return LockState::kHeld;
}

void InstallLock::Release() {
  // Closing the handle drops the lock it holds.
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  // The reset makes a second Release harmless, as when the destructor follows an explicit call.
  handle_ = -1;
  held_ = false;
}

}  // namespace platform
