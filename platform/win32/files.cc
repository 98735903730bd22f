// Win32 side of the file layer: the library's paths are already native here, and the
// file system itself ignores letter case. A relative path is only put below the path
// base (path_base.h) when one is set.

#include "platform/files.h"

#include <cstdint>
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#include <winternl.h>
// windows.h names one of its own calls ReplaceFile; ours keeps its name.
#undef ReplaceFile

#include "platform/fault_injection.h"
#include "platform/path_base.h"
#include "platform/win32/write_back.h"

namespace teskar {

namespace platform {

std::string NativePath(const char* path) {
  std::string given = path != nullptr ? path : "";
  const bool rooted = !given.empty() && (given[0] == '\\' || given[0] == '/');
  const bool drive = given.size() >= 2 && given[1] == ':';
  if (PathBase().empty() || rooted || drive || given.empty()) return given;
  return PathBase() + "\\" + given;
}

FILE* OpenFile(const char* path, const char* mode) {
  if (InjectFault()) return nullptr;
  return fopen(NativePath(path).c_str(), mode);
}

namespace {

// The handle behind `file`, for reads and writes at a position; INVALID_HANDLE_VALUE
// when there is none.
HANDLE HandleAt(FILE* file, int64_t offset) {
  if (file == nullptr || offset < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// At most 1 GiB a call, which a DWORD count always holds.
ULONG CallSize(size_t left) { return left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left); }

// Reads and writes at a position go to the system's native calls, which take the
// offset without an OVERLAPPED. ReadFile and WriteFile given one pass it on as the
// value to post to an I/O completion port, and Wine asks its server to post it after
// every such call, port or not: a round trip to another process per piece, some
// 750 of them for a million waypoints. The native calls with no event, no routine
// and no completion value do the same read or write without it. The file's handle
// is a synchronous one (the C library opens it so), so the call returns once the
// bytes have moved, and its offset leaves the stream's position undefined, as
// ReadFile's does.
using NativeFileCall = LONG(NTAPI*)(HANDLE file, HANDLE event, void* routine, void* context,
                                    IO_STATUS_BLOCK* status, void* buffer, ULONG length,
                                    LARGE_INTEGER* offset, ULONG* key);

struct NativeFileCalls {
  NativeFileCall read = nullptr;
  NativeFileCall write = nullptr;
};

const NativeFileCalls& Native() {
  static const NativeFileCalls calls = [] {
    NativeFileCalls found;
    if (HMODULE ntdll = ::GetModuleHandleA("ntdll.dll")) {
      found.read = reinterpret_cast<NativeFileCall>(
          reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtReadFile")));
      found.write = reinterpret_cast<NativeFileCall>(
          reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtWriteFile")));
    }
    return found;
  }();
  return calls;
}

constexpr LONG kStatusPending = 0x00000103;

// One native read or write of up to CallSize bytes at `at`; how many moved, 0 at the
// end of the file or on an error.
ULONG NativeCall(NativeFileCall call, HANDLE handle, uint64_t at, void* buffer, ULONG length) {
  IO_STATUS_BLOCK status = {};
  LARGE_INTEGER offset;
  offset.QuadPart = static_cast<LONGLONG>(at);
  LONG result = call(handle, nullptr, nullptr, nullptr, &status, buffer, length, &offset, nullptr);
  if (result == kStatusPending) {
    // Only a handle opened for overlapped work answers so; the handle itself is
    // signalled when the call is done.
    ::WaitForSingleObject(handle, INFINITE);
    result = status.Status;
  }
  return result >= 0 ? static_cast<ULONG>(status.Information) : 0;
}

// Through ReadFile and WriteFile, where the native calls cannot be had. The offset
// makes each call independent of the handle's position, which it moves all the same.
OVERLAPPED PositionOf(uint64_t at) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  return where;
}

ULONG ReadOnce(HANDLE handle, uint64_t at, void* into, ULONG length) {
  if (Native().read != nullptr) return NativeCall(Native().read, handle, at, into, length);
  OVERLAPPED where = PositionOf(at);
  DWORD got = 0;
  return ::ReadFile(handle, into, length, &got, &where) ? got : 0;
}

ULONG WriteOnce(HANDLE handle, uint64_t at, const void* data, ULONG length) {
  if (Native().write != nullptr) {
    return NativeCall(Native().write, handle, at, const_cast<void*>(data), length);
  }
  OVERLAPPED where = PositionOf(at);
  DWORD put = 0;
  return ::WriteFile(handle, data, length, &put, &where) ? put : 0;
}

// Wine's read first reads and then writes back one byte of every page of the buffer.
// On a fresh page that is two faults (the shared zero page mapped, then copied, with
// a shoot-down of the stale mapping on every processor of the process), taken by
// every reading thread at once under the page tables' lock: the export, read on
// several threads into one fresh array, spent a tenth of a million waypoints'
// processor time there. One instruction that reads and writes each page's first
// byte in place, keeping it, takes a single fault that maps a page of its own; the
// system's probe then finds it mapped. A page already mapped costs one instruction.
void MapPagesOf(void* into, size_t size) {
  constexpr uintptr_t kPage = 4096;
  if (size == 0) return;
  char* const bytes = static_cast<char*>(into);
  const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
  // The buffer's first byte, then the first byte of each page after it.
  for (size_t at = 0; at < size; at = ((start + at) | (kPage - 1)) + 1 - start) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    __asm__ volatile("orb $0, %0" : "+m"(bytes[at]));
#else
    reinterpret_cast<volatile char*>(bytes)[at] |= 0;
#endif
  }
}

}  // namespace

size_t ReadFileAt(FILE* file, int64_t offset, void* into, size_t size) {
  HANDLE handle = HandleAt(file, offset);
  if (handle == INVALID_HANDLE_VALUE) return 0;
  MapPagesOf(into, size);
  size_t done = 0;
  while (done < size) {
    const ULONG got = ReadOnce(handle, static_cast<uint64_t>(offset) + done,
                               static_cast<char*>(into) + done, CallSize(size - done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool WriteFileAt(FILE* file, int64_t offset, const void* data, size_t size) {
  if (InjectFault()) return false;
  HANDLE handle = HandleAt(file, offset);
  if (handle == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  while (done < size) {
    const ULONG put = WriteOnce(handle, static_cast<uint64_t>(offset) + done,
                                static_cast<const char*>(data) + done, CallSize(size - done));
    if (put == 0) return false;
    done += put;
  }
  return true;
}

bool FlushFile(FILE* file) {
  if (InjectFault()) return false;
  const bool background = SettleWriteBack(HandleAt(file, 0));
  if (fflush(file) != 0) return false;
  return _commit(_fileno(file)) == 0 && background;
}

void StartWriteBack(FILE* file, int64_t offset, int64_t size) {
  HANDLE handle = HandleAt(file, offset);
  if (handle == INVALID_HANDLE_VALUE || size <= 0) return;
  StartBackgroundFlush(handle);
}

void ReserveFileSpace(FILE* file, int64_t size) {
  HANDLE handle = HandleAt(file, 0);
  if (handle == INVALID_HANDLE_VALUE || size <= 0) return;
  // The file's allocation, not its end: the system gives back what the writes do
  // not reach when the file is closed.
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = size;
  SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation);
}

bool RemoveFile(const char* path) {
  if (InjectFault()) return false;
  WaitForWriteBack();
  return remove(NativePath(path).c_str()) == 0;
}

bool MakeFolder(const char* path) {
  if (InjectFault()) return false;
  return _mkdir(NativePath(path).c_str()) == 0;
}

bool ReplaceFile(const char* from, const char* to, bool durable) {
  if (InjectFault()) return false;
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
  WaitForWriteBack();
  return MoveFileExA(NativePath(from).c_str(), NativePath(to).c_str(), flags) != 0;
}

int64_t FileSize(const char* path) {
  struct _stat64 st;
  if (_stat64(NativePath(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileSize(FILE* file) {
  struct _stat64 st;
  // The status of the handle, not of the stream: bytes still in the stream's write
  // buffer are not counted, as on POSIX.
  if (file == nullptr || _fstat64(_fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

namespace {

// The volume and file index that identify an existing file; false when none.
bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = CreateFileA(NativePath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return ok;
}

}  // namespace

bool SameFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  if (!FileIdentity(a, &x) || !FileIdentity(b, &y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

bool LastWriteTime(const char* path, int32_t* seconds) {
  WIN32_FIND_DATAA found;
  HANDLE handle = FindFirstFileA(NativePath(path).c_str(), &found);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FindClose(handle);
  // FILETIME counts 100 ns steps since 1601-01-01; 11644473600 s lie before 1970.
  uint64_t ticks =
      (uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime;
  *seconds = static_cast<int32_t>(ticks / 10000000ULL - 11644473600ULL);
  return true;
}

bool MayReplace(const char* path) {
  DWORD attributes = GetFileAttributesA(NativePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// Windows handles are limited by memory alone; the runtime's own table of
// descriptors is reported by the open that fails.
bool CanOpenMoreFiles() { return true; }

}  // namespace platform

}  // namespace teskar
