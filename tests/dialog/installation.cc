// The registry entry is written in the text form Wine keeps it in, which is where the
// locator reads it from on this platform.

#include "tests/dialog/installation.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

namespace dialog_test {
namespace {

using testing_files::Bytes;

// Resolves symbolic links so that the result can be compared as text with what getcwd reports. A
// path that cannot be resolved comes back unchanged.
std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

}  // namespace

// Gives an empty string when the folder cannot be determined, which then differs from any real
// path it is compared with.
std::string WorkingFolder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

RegisteredInstallation::RegisteredInstallation(Contents contents) : home_(false), start_(true) {
  const char* prefix = getenv("WINEPREFIX");
  // The flag keeps "not set" apart from "set to nothing", which the destructor must restore
  // differently. The values are copied because a later setenv may invalidate the pointers from
  // getenv.
  hadPrefix_ = prefix != nullptr;
  if (hadPrefix_) prefix_ = prefix;
  const char* home = getenv("HOME");
  hadHome_ = home != nullptr;
  if (hadHome_) homeVariable_ = home;

  std::string winePrefix = home_.path() + "/prefix";
  // The drive lies beside the prefix and is reached through the link dosdevices/c:, so C:\Zelvane
  // is drive_c/Zelvane under the private home.
  std::string drive = home_.path() + "/drive_c";
  testing_files::MakeFolders(winePrefix + "/dosdevices");
  testing_files::MakeFolders(drive + "/Zelvane/system");
  testing_files::MakeFolders(home_.path() + "/exports");
  if (symlink(drive.c_str(), (winePrefix + "/dosdevices/c:").c_str()) != 0) {
    // The locator then fails, and the test with it.
  }
  // Four zero bytes are enough for the probe. In this branch ready_ keeps its initial true; for a
  // sample it depends on the generator's exit status.
  if (contents == kProbeOnly) {
    testing_files::WriteFile(drive + "/Zelvane/system/airport.epd", Bytes(4, 0));
  } else {
#ifdef DIALOG_SAMPLE_BINARY
    testing_files::RunResult made = testing_files::Run(
        std::string("'") + DIALOG_SAMPLE_BINARY + "' '" + drive + "/Zelvane' --tables airport");
    ready_ = made.status == 0;
#else
    ready_ = false;
#endif
  }
  // Backslashes are doubled twice, once for the C++ literal and once for the registry's text form:
  // four here are two in the file and one in the path.
  testing_files::WriteText(
      winePrefix + "/system.reg",
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\zelvane.exe] "
      "1797899221\n@=\"C:\\\\Zelvane\\\\zelvane.exe\"\n\n");
  setenv("WINEPREFIX", winePrefix.c_str(), 1);
  setenv("HOME", home_.path().c_str(), 1);
  folder_ = RealPath(drive + "/Zelvane");
  exports_ = RealPath(home_.path() + "/exports");
}

// The body runs before the members are destroyed, so the variables no longer point into the
// private home when that folder is removed.
RegisteredInstallation::~RegisteredInstallation() {
  if (hadPrefix_) {
    setenv("WINEPREFIX", prefix_.c_str(), 1);
  } else {
    unsetenv("WINEPREFIX");
  }
  if (hadHome_) {
    setenv("HOME", homeVariable_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

void RegisteredInstallation::EnterStartFolder() const {
  if (chdir(start_.path().c_str()) != 0) ADD_FAILURE() << "cannot enter " << start_.path();
}

// Falls back to the lower-case name when the folder cannot be read or nothing matches, so the
// returned path need not exist.
std::string RegisteredInstallation::AirportArchive() const {
  std::string found = folder_ + "/system/airport.epd";
  if (DIR* dir = opendir((folder_ + "/system").c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, "airport.epd") == 0)
        found = folder_ + "/system/" + entry->d_name;
    }
    closedir(dir);
  }
  return found;
}

std::vector<std::string> RegisteredInstallation::ExtractedLeftBehind() const {
  std::vector<std::string> left;
  testing_files::RunResult found =
      testing_files::Run("find '" + folder_ + "' -type f -not -path '" + folder_ +
                         "/system/*' -not -path '" + folder_ + "/exports/*' -not -path '" +
                         folder_ + "/TESKAR.LCK'");
  size_t start = 0;
  while (start < found.output.size()) {
    size_t end = found.output.find('\n', start);
    // Accepts a last line without a newline.
    if (end == std::string::npos) end = found.output.size();
    if (end > start) left.push_back(found.output.substr(start, end - start));
    start = end + 1;
  }
  return left;
}

// Header layout: 32 bytes of table name, the record size at 32, the record count at 36, data from
// 40. A size of 60 with records of 10 gives (60 - 40) / 10 = 2 records; a size of 40 gives none.
std::string RegisteredInstallation::WriteExport(const std::string& name, const char* table,
                                                int32_t recordSize, size_t size) const {
  Bytes bytes(size, 0);
  for (size_t i = 0; i < 32 && table[i] != '\0' && i < size; ++i) bytes[i] = table[i];
  // A shorter file gets no numbers, which allows truncated exports. A record size of zero or less
  // is stored as given, but 1 is used as the divisor.
  if (size >= 40) {
    testing_files::PutU32(bytes, 32, static_cast<uint32_t>(recordSize));
    testing_files::PutU32(bytes, 36,
                          static_cast<uint32_t>((size - 40) / (recordSize > 0 ? recordSize : 1)));
  }
  std::string path = exports_ + "/" + name;
  testing_files::WriteFile(path, bytes);
  return path;
}

}  // namespace dialog_test
