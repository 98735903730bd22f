/*
 * Tries for a shared lock once and blocks only when that attempt finds it busy. An interrupted
 * wait ends the command, while an unusable lock costs only a warning and reading continues.
 */
#include "teskdb/installation_lock.h"

#include <cstdio>

#include "platform/file_probe.h"
#include "teskdb/command_end.h"
#include "teskdb/shown_text.h"

using namespace teskar;

InstallationLock::InstallationLock(const Installation& installation) {
  // The lock file is made only inside an installation, never in a folder that merely
  // was registered or given.
  const bool create = ProbeFileSize(nullptr, installation.Path("system\\airport.epd").c_str()) > 0;
  platform::LockState state =
      lock_.TryTake(installation.folder().c_str(), platform::LockMode::kShared, create);
  if (state == platform::LockState::kBusy) {
    fprintf(stderr, "teskdb: waiting for the running import to finish...\n");
    // Flushed before Wait blocks, so the notice is visible during the wait.
    fflush(stderr);
    state = lock_.Wait();
  }
  // Tested after the wait, so these checks cover the outcome of either attempt.
  if (state == platform::LockState::kInterrupted) EndCommand(kExitInterrupted, "interrupted");
  if (state == platform::LockState::kRefused || state == platform::LockState::kUnavailable) {
    fprintf(stderr, "teskdb: reading without the installation lock: %s cannot be used\n",
            ShownText(lock_.ShownPath()).c_str());
    fflush(stderr);
  }
}

void InstallationLock::OpensDone() {
  // Where open files cannot be replaced this does nothing, and the lock lasts as long as this
  // object.
  if (platform::OpenFilesCanBeReplaced()) lock_.Release();
}
