// Win32 side of the lock calls: LockFileEx on one byte, tried without waiting.

#include "platform/lock_file.h"

#include <windows.h>

namespace platform {
namespace lock_file {

// Gives a caller the separate steps of a polled file lock: open or create the file, try its first
// byte, pause, close. The handle travels as an integer, with -1 for a failed open, and closing it
// also drops a lock held through it.
long long Open(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<long long>(file);
}

LockState LockFirstByte(long long handle) {
  OVERLAPPED at = {};  // offset 0
  // The range is one byte long at offset 0; Windows allows locking past the end, so an empty file
  // serves.
  if (LockFileEx(reinterpret_cast<HANDLE>(handle),
                 LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    return LockState::kHeld;
  }
  DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockState::kBusy
                                                                    : LockState::kUnavailable;
}

void Close(long long handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void PauseBetweenTries() { Sleep(20); }

}  // namespace lock_file
}  // namespace platform
