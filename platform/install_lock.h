// One import at a time per installation. Two runs that unpack, rewrite and repack
// the same archives at once tear them. A run that mounted an archive before another
// replaced it reads it at stale offsets. So a run holds this lock from before it
// mounts an archive until its last delete, and any other run waits for it.
//
// The lock is one byte of the empty file TESKAR.LCK in the installation folder: an
// open-file-description lock (fcntl) on POSIX, LockFileEx on Windows. Wine maps
// LockFileEx onto POSIX record locks, so native programs and Windows programs under
// Wine exclude each other. The system drops the lock when its holder ends in any
// way, so no run ever waits for a dead one. The file is created on first use and
// never deleted: deleting it while a run waits on it would let a third run in.
//
// An import takes the lock exclusively, through a handle open for reading and
// writing (Wine turns an exclusive LockFileEx on a read-only handle into a shared
// POSIX lock). A reader takes it shared, which needs read access only, so a lock
// file that root made once keeps no other user's reader out. The file is opened
// without following a link, created only where nothing of its name exists (a
// dangling link creates nothing), made 0666 through its descriptor so that no
// user's first run locks out the others, and used only when it is a regular file.

#ifndef PLATFORM_INSTALL_LOCK_H_
#define PLATFORM_INSTALL_LOCK_H_

#include <string>

namespace teskar {

namespace platform {

enum class LockState {
  kHeld,         // this object holds the lock
  kBusy,         // another process holds it
  kUnavailable,  // the file system of the lock file has no locks
  kRefused,      // the lock file is a link, a folder or the like, or cannot be opened or made
  kInterrupted,  // an interrupt was requested while waiting (foundation/safe_point.h)
};

enum class LockMode {
  kExclusive,  // an import: no other import and no reader meanwhile
  kShared,     // a reader: any number of readers, no import meanwhile
};

// The name of the lock file inside an installation folder.
constexpr char kInstallLockName[] = "TESKAR.LCK";

class InstallLock {
 public:
  InstallLock() = default;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  // Lets the lock go.
  ~InstallLock();

  // Takes the lock of the installation in `folder` (a library path; "." or "" is the
  // working folder) in `mode` without waiting, creating the lock file when nothing
  // of its name exists and `create` allows it.
  // REQUIRES: the lock is not held by this object.
  LockState TryTake(const char* folder, LockMode mode = LockMode::kExclusive, bool create = true);

  // After TryTake returned kBusy: waits until the lock is free and takes it (kHeld),
  // or until an interrupt is requested (kInterrupted, within some 20 ms). Returns
  // kUnavailable when the lock fails for another reason meanwhile. The wait passes a
  // safe point every 20 ms or so.
  LockState Wait();

  // Lets the lock go; nothing when it is not held. The file stays.
  void Release();

  bool Held() const { return held_; }

  // The lock file's path, as a user would find it: absolute, native.
  std::string ShownPath() const;

 private:
  std::string path_;  // the lock file, native form
  // POSIX: the file descriptor; Windows: the file HANDLE. -1 when not open.
  long long handle_ = -1;
  bool held_ = false;
  LockMode mode_ = LockMode::kExclusive;
};

// True where a file that is open can be replaced by a rename while it stays open
// (POSIX); false on Windows, which refuses to replace a file that is open.
bool OpenFilesCanBeReplaced();

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_INSTALL_LOCK_H_
