/*
 * Tries the lock without waiting first, so the notice on standard error appears only when another
 * holder makes the command wait.
 */
#include "teskdb/installation_lock.h"

#include <cstdio>

#include "teskdb/command_end.h"

InstallationLock::InstallationLock(const Installation& installation) {
  if (lock_.TryTake(installation.folder().c_str()) != platform::LockState::kBusy) return;
  fprintf(stderr, "teskdb: waiting for the running import to finish...\n");
  fflush(stderr);
  if (lock_.Wait() == platform::LockState::kInterrupted) {
    EndCommand(kExitInterrupted, "interrupted");
  }
}
