// The installation lock on top of the platform's lock calls (lock_file.h).

#include "platform/install_lock.h"

#include "foundation/safe_point.h"
#include "platform/files.h"
#include "platform/lock_file.h"

namespace platform {

InstallLock::~InstallLock() { Release(); }

LockState InstallLock::TryTake(const char* folder) {
  std::string name = folder != nullptr && folder[0] != '\0' ? folder : ".";
  if (name.back() != '\\' && name.back() != '/') name += '\\';
  name += kInstallLockName;
  path_ = NativePath(name.c_str());
  long long handle = lock_file::Open(path_);
  if (handle < 0) return LockState::kUnavailable;
  LockState state = lock_file::LockFirstByte(handle);
  if (state == LockState::kUnavailable) {
    lock_file::Close(handle);
    return state;
  }
  handle_ = handle;
  held_ = state == LockState::kHeld;
  return state;
}

LockState InstallLock::Wait() {
  if (handle_ < 0) return LockState::kUnavailable;
  while (!held_) {
    // A safe point every 20 ms: the dialog program keeps its window painted meanwhile.
    if (AtSafePoint()) return LockState::kInterrupted;
    LockState state = lock_file::LockFirstByte(handle_);
    if (state == LockState::kUnavailable) return state;
    held_ = state == LockState::kHeld;
    if (!held_) lock_file::PauseBetweenTries();
  }
  return LockState::kHeld;
}

void InstallLock::Release() {
  if (handle_ >= 0) lock_file::Close(handle_);
  handle_ = -1;
  held_ = false;
}

}  // namespace platform
