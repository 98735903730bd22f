// Win32 side of the lock calls: LockFileEx on one byte, tried without waiting. The
// file is opened only when it exists, and made only with CREATE_NEW, which fails
// when anything holds the name.

#include "platform/lock_file.h"

#include <windows.h>

namespace teskar {

namespace platform {
namespace lock_file {

long long Open(const std::string& path, LockMode mode, bool create) {
  const DWORD access = mode == LockMode::kExclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A link at the name is opened as itself, and then refused below.
    HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE && create && (GetLastError() == ERROR_FILE_NOT_FOUND)) {
      file = CreateFileA(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
      if (file == INVALID_HANDLE_VALUE &&
          (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        continue;
      }
    }
    if (file == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      CloseHandle(file);
      return -1;
    }
    return reinterpret_cast<long long>(file);
  }
  return -1;
}

LockState LockFirstByte(long long handle, LockMode mode) {
  OVERLAPPED at = {};  // offset 0
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(reinterpret_cast<HANDLE>(handle), flags, 0, 1, 0, &at)) return LockState::kHeld;
  DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockState::kBusy
                                                                    : LockState::kUnavailable;
}

void Close(long long handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

void PauseBetweenTries() { Sleep(20); }

}  // namespace lock_file

bool OpenFilesCanBeReplaced() { return false; }

}  // namespace platform

}  // namespace teskar
