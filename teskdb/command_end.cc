// The one place where a command's early end becomes a message and a status.

#include "teskdb/command_end.h"

#include <cstdio>
#include <new>

#include "foundation/safe_point.h"

using namespace teskar;

void EndCommand(int status, const std::string& message) { throw CommandEnd(status, message); }

void EndCommandOnMisuse(const char* text) { EndCommand(kExitError, text); }

void StopIfInterrupted() {
  if (InterruptRequested()) EndCommand(kExitInterrupted, "interrupted");
}

int RunCommand(const std::function<int()>& command) {
  int status;
  std::string message;
  try {
    status = command();
  } catch (const CommandEnd& end) {
    status = end.status();
    message = end.message();
  } catch (const std::bad_alloc&) {
    status = kExitError;
    message = "out of memory";
  }
  // After the command's objects are gone: an interrupt that came while they were
  // released still counts, since the output may be incomplete.
  if (status != kExitInterrupted && InterruptRequested()) {
    status = kExitInterrupted;
    message = "interrupted";
  }
  fflush(stdout);
  if (!message.empty()) fprintf(stderr, "teskdb: %s\n", message.c_str());
  return status;
}
