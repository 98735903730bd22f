// teskdb holds the import's own lock (platform/install_lock.h) from before it opens an
// installation's first archive until it has closed the last: it never reads an
// archive an import is halfway through replacing, and an import never fails because
// teskdb holds an archive open (Windows will not replace an open file). While an
// import runs, teskdb waits and says so on standard error.

#ifndef TESKDB_INSTALLATION_LOCK_H_
#define TESKDB_INSTALLATION_LOCK_H_

#include "platform/install_lock.h"
#include "teskdb/installation.h"

class InstallationLock {
 public:
  // Takes the lock, waiting for a running import. Ends the command (130) when the
  // user interrupts the wait. Where no lock can be had at all (a read-only
  // installation, a file system without locks), goes on without it.
  explicit InstallationLock(const Installation& installation);
  // Lets the lock go.
  ~InstallationLock() = default;
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

 private:
  platform::InstallLock lock_;
};

#endif  // TESKDB_INSTALLATION_LOCK_H_
