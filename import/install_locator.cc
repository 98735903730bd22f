// The installation is found once per process: when the start folder holds the probe
// file, the program's own folder if it is an installation too, else the start folder
// itself; otherwise the folder the setup registered. Everything else in both programs
// relies on the working folder set here.

#include "import/install_locator.h"

#include <cstring>
#include <string>

#include "platform/file_probe.h"
#include "platform/process.h"

namespace teskar {

char InstallFolder[256];

namespace {

const char kNotLocated[] = "Zelvane cannot be located on this machine.";

bool IsFolderSeparator(char c) {
#ifdef _WIN32
  return c == '\\';
#else
  // The program's own path is a native one here.
  return c == '\\' || c == '/';
#endif
}

}  // namespace

RunResult LocateInstallation() {
  if (ProbeFileSize("system", "airport.epd") > 0) {
    // Read apart first: a path that does not fit leaves InstallFolder empty, and the
    // working folder then stays the start folder that holds the probe file.
    char own[sizeof InstallFolder] = {};
    if (platform::OwnProgramFile(own, sizeof own)) {
      // The first character is never a cut point: a lone leading separator is the
      // root, not a folder to cut back to.
      for (size_t i = strlen(own); i > 1; --i) {
        if (IsFolderSeparator(own[i - 1])) {
          own[i - 1] = '\0';
          break;
        }
      }
    }
    // A program started from the PATH inside an installation lies in a folder such
    // as /usr/bin; taking that folder would import into nothing.
    std::string ownSystem = std::string(own) + "\\system";
    if (own[0] != '\0' && ProbeFileSize(ownSystem.c_str(), "airport.epd") > 0) {
      memcpy(InstallFolder, own, sizeof InstallFolder);
    } else {
      char start[sizeof InstallFolder] = {};
      if (platform::WorkingFolder(start, sizeof start)) {
        memcpy(InstallFolder, start, sizeof InstallFolder);
      }
    }
  } else if (!ReadAppPathFolder(InstallFolder, sizeof InstallFolder - 1)) {
    return RunResult{RunResult::kFailed, kNotLocated};
  }
  // Not checked: a registered folder that has gone leaves the working folder as it
  // was, and the run's own file tests then fail on their terms.
  platform::SetWorkingFolder(InstallFolder);
  return RunResult{RunResult::kCompleted, ""};
}

bool ReadAppPathFolder(char* buffer, uint32_t size) {
  if (!platform::ReadAppPathValue(buffer, size)) return false;
  for (char* p = buffer; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  // Cut before the executable's name; the folder keeps its trailing backslash.
  if (char* name = strstr(buffer, "ZELVANE.EXE")) *name = '\0';
  return true;
}

}  // namespace teskar
