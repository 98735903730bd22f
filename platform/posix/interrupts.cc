// POSIX side of the interrupts. SA_RESTART keeps the run's own reads and writes from
// failing with EINTR: the run notices the request at its next safe point instead.

#include "platform/interrupts.h"

#include <signal.h>

#include <initializer_list>

#include "foundation/safe_point.h"

namespace teskar {

namespace platform {
namespace {

void OnSignal(int) { RequestInterrupt(); }

}  // namespace

void CatchInterrupts() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // A write beyond the file-size limit (ulimit -f) then fails like one on a full
  // disk, and the run cleans up and says so, instead of dying part way through.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace platform

}  // namespace teskar
