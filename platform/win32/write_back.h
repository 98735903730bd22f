// The Win32 file layer's write-back started ahead (platform/files.h,
// StartWriteBack): one thread flushes a file while the caller goes on writing it.

#ifndef PLATFORM_WIN32_WRITE_BACK_H_
#define PLATFORM_WIN32_WRITE_BACK_H_

#include <windows.h>

namespace teskar {

namespace platform {

// Starts flushing the whole of `file` on the write-back thread, through a duplicate
// of the handle, unless a flush is waiting or running already.
void StartBackgroundFlush(HANDLE file);

// Waits until the thread neither runs nor waits to run a flush. False when a flush
// started for `file` has failed since the last call for it.
bool SettleWriteBack(HANDLE file);

// Waits as SettleWriteBack() does: before a file is removed or renamed, which the
// thread's open handle would refuse.
void WaitForWriteBack();

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_WIN32_WRITE_BACK_H_
