// Win32 side of the process services: the module file name, the current directory and
// the App Paths entry that the simulator's setup writes under HKEY_LOCAL_MACHINE.

#include "platform/process.h"

#include <windows.h>

#include <cstring>
#include <thread>
#include <vector>

namespace teskar {

namespace platform {

bool OwnProgramFile(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  DWORD n = GetModuleFileNameA(GetModuleHandleA(nullptr), buffer, size);
  // A name that filled the whole buffer was cut (and older systems leave it without a
  // terminator), so it cannot be taken as the program's file.
  if (n == 0 || n >= size) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

bool WorkingFolder(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  DWORD n = GetCurrentDirectoryA(size, buffer);
  return n != 0 && n < size;
}

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 0 ? processors : 1;
}

bool SetWorkingFolder(const char* folder) {
  if (folder == nullptr) return false;
  return SetCurrentDirectoryA(folder) != 0;
}

bool ReadAppPathValue(char* buffer, uint32_t size) {
  if (buffer == nullptr) return false;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zelvane.exe", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  // The system leaves the data undefined when it does not fit, and a stored text need
  // not carry its terminator. So read into a zeroed copy one byte longer, and hand
  // the text over only when it fits with its terminator.
  std::vector<char> data(size_t{size} + 1, '\0');
  DWORD length = size;
  LONG status = RegQueryValueExA(key, nullptr, nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(data.data()), &length);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || length > size) return false;
  size_t text = strlen(data.data());
  if (text + 1 > size) return false;
  memcpy(buffer, data.data(), text + 1);
  return true;
}

}  // namespace platform

}  // namespace teskar
