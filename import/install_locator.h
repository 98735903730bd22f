// Finds the simulator's installation at start-up and makes it the working folder, so
// every later path (".\system\airport.epd", "database\%s") is relative to it. When
// the program is started inside an installation, that is the program's own folder
// if it is an installation too, else the start folder; otherwise it is the folder the
// simulator's setup registered for its executable.

#ifndef IMPORT_INSTALL_LOCATOR_H_
#define IMPORT_INSTALL_LOCATOR_H_

#include <cstdint>

#include "import/run_result.h"

namespace teskar {

// The installation folder for the life of the process; all zero until located.
extern char InstallFolder[256];

// Fills InstallFolder and makes it the working folder: completed. Fails with
// "Zelvane cannot be located on this machine." when neither the start folder nor the
// registered folder is an installation; InstallFolder then stays empty.
RunResult LocateInstallation();

// Reads the registered executable's path into `buffer` (at most `size` bytes),
// upper-cases it and cuts it before "ZELVANE.EXE", keeping the trailing backslash.
// False when the entry cannot be read; the buffer is then untouched.
bool ReadAppPathFolder(char* buffer, uint32_t size);

}  // namespace teskar

#endif  // IMPORT_INSTALL_LOCATOR_H_
