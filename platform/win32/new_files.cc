// Win32 side of the new files: CreateDirectoryA and CREATE_NEW both fail when the name
// exists in any form, and the next name is tried. The unpredictable part comes from
// the system's random source (rand_s).

#define _CRT_RAND_S
#include "platform/new_files.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/win32/write_back.h"

namespace teskar {

namespace platform {
namespace {

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string NewNamePart() {
  std::string part;
  for (size_t i = 0; i < kNewNameLength; ++i) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) {
      // Without the random source the name is still new, only guessable.
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      value = static_cast<unsigned int>(now.LowPart ^ (GetCurrentProcessId() << 8) ^ (i * 7919));
    }
    part += kNameLetters[value % (sizeof kNameLetters - 1)];
  }
  return part;
}

}  // namespace

// The folder's access: its owner, the system and administrators only, and nothing
// inherited from the folder it is made in, as mode 0700 gives on POSIX. Else whoever
// may write the installation could plant a junction inside the run's own folder.
class OwnerOnly {
 public:
  OwnerOnly() {
    attributes_.nLength = sizeof attributes_;
    attributes_.bInheritHandle = FALSE;
    attributes_.lpSecurityDescriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1,
            &attributes_.lpSecurityDescriptor, nullptr)) {
      attributes_.lpSecurityDescriptor = nullptr;
    }
  }
  ~OwnerOnly() {
    if (attributes_.lpSecurityDescriptor != nullptr) LocalFree(attributes_.lpSecurityDescriptor);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  // Null where the descriptor could not be made: the folder then gets the defaults.
  SECURITY_ATTRIBUTES* get() {
    return attributes_.lpSecurityDescriptor != nullptr ? &attributes_ : nullptr;
  }

 private:
  SECURITY_ATTRIBUTES attributes_;
};

bool MakeNewFolder(const std::string& prefix, std::string* path) {
  path->clear();
  if (InjectFault()) return false;
  OwnerOnly access;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = prefix + NewNamePart();
    if (CreateDirectoryA(NativePath(candidate.c_str()).c_str(), access.get())) {
      *path = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

FILE* CreateNewFile(const std::string& prefix, const char* suffix, std::string* path) {
  path->clear();
  if (InjectFault()) return nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = prefix + NewNamePart() + (suffix != nullptr ? suffix : "");
    HANDLE handle =
        CreateFileA(NativePath(candidate.c_str()).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileA(NativePath(candidate.c_str()).c_str());
      return nullptr;
    }
    FILE* file = _fdopen(fd, "wb+");
    if (file == nullptr) {
      _close(fd);
      DeleteFileA(NativePath(candidate.c_str()).c_str());
      return nullptr;
    }
    *path = candidate;
    return file;
  }
  return nullptr;
}

bool GivePermissionsOf(FILE*, const char*) { return true; }

bool GiveDefaultPermissions(FILE*) { return true; }

NameKind WhatIsNamed(const char* path) {
  const std::string native = NativePath(path);
  DWORD attributes = GetFileAttributesA(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // A device such as NUL has no attributes but opens.
    HANDLE device = CreateFileA(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) return NameKind::kNothing;
    CloseHandle(device);
    return NameKind::kOther;
  }
  if ((attributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return NameKind::kOther;
  }
  return NameKind::kRegularFile;
}

bool StillNamed(FILE* file, const char* path) {
  if (file == nullptr) return false;
  HANDLE open = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  BY_HANDLE_FILE_INFORMATION mine, named;
  if (!GetFileInformationByHandle(open, &mine)) return false;
  HANDLE other = CreateFileA(NativePath(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  bool ok = GetFileInformationByHandle(other, &named) != 0;
  CloseHandle(other);
  return ok && (named.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
         mine.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         mine.nFileIndexHigh == named.nFileIndexHigh && mine.nFileIndexLow == named.nFileIndexLow;
}

bool RemoveRegularFile(const char* path) {
  if (InjectFault()) return false;
  const std::string native = NativePath(path);
  DWORD attributes = GetFileAttributesA(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return false;
  }
  WaitForWriteBack();
  return DeleteFileA(native.c_str()) != 0;
}

namespace {

// Wine shows a link of its host system as the file or folder it leads to, with no
// mark of a reparse point: there a link cannot be told from a folder.
bool LinksAreHidden() {
  static const bool hidden =
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  return hidden;
}

}  // namespace

bool IsFolderItself(const char* path) {
  if (LinksAreHidden()) return false;
  DWORD attributes = GetFileAttributesA(NativePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace platform

}  // namespace teskar
