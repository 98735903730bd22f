// The process's place in the system: its own program file, its working folder and the
// registry entry the simulator's setup leaves behind.

#ifndef PLATFORM_PROCESS_H_
#define PLATFORM_PROCESS_H_

#include <cstdint>

namespace teskar {

namespace platform {

// Writes the full path of the running program's file into `buffer` (at most `size`
// bytes, terminated). On POSIX the path is the native one (with '/').
bool OwnProgramFile(char* buffer, uint32_t size);

// Writes the full path of the working folder into `buffer` (at most `size` bytes,
// terminated); false when it does not fit. On POSIX the path is the native one.
bool WorkingFolder(char* buffer, uint32_t size);

// The processors the system lets this process run on (its affinity, which tools
// such as taskset narrow), at least 1.
unsigned UsableProcessors();

// Makes `folder` the working folder; false when that fails.
bool SetWorkingFolder(const char* folder);

// Reads the default value of HKLM\Software\Microsoft\Windows\CurrentVersion\App
// Paths\zelvane.exe into `buffer`, at most `size` bytes. False when the key cannot be
// opened or the value cannot be read or does not fit; the buffer is then untouched.
// On POSIX the value comes from the Wine prefix's system.reg.
bool ReadAppPathValue(char* buffer, uint32_t size);

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_PROCESS_H_
