// The installation lock on top of the platform's lock calls (lock_file.h).

#include "platform/install_lock.h"

#include "foundation/safe_point.h"
#include "platform/files.h"
#include "platform/lock_file.h"
#include "platform/working_folder.h"

namespace teskar {

namespace platform {

InstallLock::~InstallLock() { Release(); }

LockState InstallLock::TryTake(const char* folder, LockMode mode, bool create) {
  std::string name = folder != nullptr && folder[0] != '\0' ? folder : ".";
  if (name.back() != '\\' && name.back() != '/') name += '\\';
  name += kInstallLockName;
  path_ = NativePath(name.c_str());
  mode_ = mode;
  long long handle = lock_file::Open(path_, mode, create);
  if (handle < 0) return LockState::kRefused;
  LockState state = lock_file::LockFirstByte(handle, mode);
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
    LockState state = lock_file::LockFirstByte(handle_, mode_);
    if (state == LockState::kUnavailable) return state;
    held_ = state == LockState::kHeld;
    if (!held_) lock_file::PauseBetweenTries();
  }
  return LockState::kHeld;
}

std::string InstallLock::ShownPath() const {
  std::string path = path_;
  if (path.compare(0, 2, "./") == 0 || path.compare(0, 2, ".\\") == 0) path.erase(0, 2);
  std::string absolute = AbsolutePath(path);
  return absolute.empty() ? path : absolute;
}

void InstallLock::Release() {
  if (handle_ >= 0) lock_file::Close(handle_);
  handle_ = -1;
  held_ = false;
}

}  // namespace platform

}  // namespace teskar
