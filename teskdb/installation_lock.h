// teskdb reads an installation under the import's lock (platform/install_lock.h),
// taken shared: any number of readers at once, no import meanwhile, and only read
// access needed. So it never opens an archive an import is halfway through
// replacing. While an import runs, teskdb waits and says so on standard error.
//
// How long it holds the lock depends on the system. On POSIX an import replaces an
// archive by rename, so an archive that is open stays whole: teskdb lets the lock go
// once it has opened what it reads (OpensDone), and no reader keeps an import
// waiting longer than its opens, whatever the reader of its output does. Windows
// will not replace a file that is open, so there it holds the lock until the command
// has closed its last archive.

#ifndef TESKDB_INSTALLATION_LOCK_H_
#define TESKDB_INSTALLATION_LOCK_H_

#include "platform/install_lock.h"
#include "teskdb/installation.h"

class InstallationLock {
 public:
  // Takes the lock, waiting for a running import. Ends the command (130) when the
  // user interrupts the wait. Where the lock cannot be used (a lock file that is
  // missing and cannot be made, is not a regular file or cannot be opened; a file
  // system without locks), says so on standard error and goes on without it. The
  // lock file is never created through or followed as a link.
  explicit InstallationLock(const Installation& installation);

  // Everything the command reads is open: on POSIX the lock goes now.
  void OpensDone();
  // Lets the lock go.
  ~InstallationLock() = default;
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

 private:
  teskar::platform::InstallLock lock_;
};

#endif  // TESKDB_INSTALLATION_LOCK_H_
