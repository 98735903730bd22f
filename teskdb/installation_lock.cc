#include "teskdb/installation_lock.h"

#include <cstdio>

#include "teskdb/command_end.h"

InstallationLock::InstallationLock(const Installation& installation) {
  platform::LockState state =
      lock_.TryTake(installation.folder().c_str(), platform::LockMode::kShared);
  if (state == platform::LockState::kBusy) {
    fprintf(stderr, "teskdb: waiting for the running import to finish...\n");
    fflush(stderr);
    state = lock_.Wait();
  }
  if (state == platform::LockState::kInterrupted) EndCommand(kExitInterrupted, "interrupted");
  if (state == platform::LockState::kRefused || state == platform::LockState::kUnavailable) {
    fprintf(stderr, "teskdb: reading without the installation lock: %s cannot be used\n",
            lock_.ShownPath().c_str());
    fflush(stderr);
  }
}

void InstallationLock::OpensDone() {
  if (platform::OpenFilesCanBeReplaced()) lock_.Release();
}
