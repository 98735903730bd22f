// Safe points: the places where a long import may stop at the user's request and
// where a windowed program may repaint itself while the import works.
//
// A signal or console handler only sets the interrupt flag. The import run and its
// long loops (extraction, the merge, each index build, packing) look at it between
// steps and every few hundred kilobytes of work. They stop there, with their files
// in a state the run can clean up. The keep-alive hook is how the dialog program
// keeps its window painted during an import run on its only thread.

#ifndef FOUNDATION_SAFE_POINT_H_
#define FOUNDATION_SAFE_POINT_H_

namespace teskar {

// Asks the running import to stop at its next safe point. Safe to call from a signal
// handler and from any thread.
void RequestInterrupt();

// True once RequestInterrupt was called; a request lasts as long as the process.
// Any thread.
bool InterruptRequested();

// The program's keep-alive hook, or nullptr for none (the default). The hook is
// called only on the thread that set it, so it may touch that thread's windows; it
// is called often and must keep its own pace.
void SetKeepAliveHook(void (*hook)());

// One safe point: calls the keep-alive hook when on the thread that set it, then
// returns InterruptRequested(). Any thread; costs a few nanoseconds without a hook.
bool AtSafePoint();

}  // namespace teskar

#endif  // FOUNDATION_SAFE_POINT_H_
