// Win32 side of the interrupts. The system calls the handler on a thread of its own.
// After a close, logoff or shutdown event it ends the process as soon as the handler
// returns (or after some seconds), so the handler never returns from those: the
// process ends when the run has cleaned up and exits.

#include "platform/interrupts.h"

#include <windows.h>

#include "foundation/safe_point.h"

namespace teskar {

namespace platform {
namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
  RequestInterrupt();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace platform

}  // namespace teskar
