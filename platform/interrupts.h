// How a user's interrupt reaches the running import. The handlers only set the flag
// of foundation/safe_point.h; the run stops at its next safe point, removes what it
// unpacked and ends with "Import interrupted.".

#ifndef PLATFORM_INTERRUPTS_H_
#define PLATFORM_INTERRUPTS_H_

namespace teskar {

namespace platform {

// POSIX: SIGINT (Ctrl+C), SIGTERM and SIGHUP request an interrupt; SIGPIPE is
// ignored, so a program whose output is cut short (`TESKAR x.dex | head -1`) still
// cleans up after itself; SIGXFSZ is ignored, so a write beyond the file-size limit
// fails like one on a full disk. Windows: Ctrl+C, Ctrl+Break and closing the console window
// request an interrupt; since the system ends the process as soon as the close
// handler returns, that handler waits instead, and the process ends when the run
// has cleaned up. A second interrupt changes nothing. Call once, early in main.
void CatchInterrupts();

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_INTERRUPTS_H_
