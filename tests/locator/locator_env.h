// Test fixtures for the locator: a private Wine prefix and home folder, so that no
// registry of the machine the tests run on can take part.

#ifndef TESTS_LOCATOR_LOCATOR_ENV_H_
#define TESTS_LOCATOR_LOCATOR_ENV_H_

#include <cstdlib>
#include <string>

#include "tests/support/test_files.h"

namespace locator_env {

// Sets WINEPREFIX (or clears it when `prefix` is null) and HOME for the object's life.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* prefix, const std::string& home) {
    Save("WINEPREFIX", &had_prefix_, &prefix_);
    Save("HOME", &had_home_, &home_);
    if (prefix != nullptr) {
      setenv("WINEPREFIX", prefix, 1);
    } else {
      unsetenv("WINEPREFIX");
    }
    setenv("HOME", home.c_str(), 1);
  }
  ~ScopedEnvironment() {
    Restore("WINEPREFIX", had_prefix_, prefix_);
    Restore("HOME", had_home_, home_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  static void Save(const char* name, bool* had, std::string* value) {
    const char* v = getenv(name);
    *had = v != nullptr;
    if (v != nullptr) *value = v;
  }
  static void Restore(const char* name, bool had, const std::string& value) {
    if (had) {
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  bool had_prefix_ = false;
  bool had_home_ = false;
  std::string prefix_;
  std::string home_;
};

// The registry file head as Wine writes it; `body` follows it.
inline bool WriteSystemReg(const std::string& prefix, const std::string& body) {
  testing_files::MakeFolders(prefix);
  return testing_files::WriteText(prefix + "/system.reg",
                                  "WINE REGISTRY Version 2\n"
                                  ";; All keys relative to \\\\Machine\n\n#arch=win32\n\n" +
                                      body);
}

// A section for the simulator's App Paths key whose default value line is `value_line`
// (as it stands in the file, e.g. @="C:\\\\Games\\\\zelvane.exe").
inline std::string AppPathSection(const std::string& value_line) {
  return "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\zelvane.exe] "
         "1797899221\n#time=1dd91ab29c5f4e6\n" +
         value_line + "\n\"Path\"=\"C:\\\\Elsewhere\"\n\n";
}

}  // namespace locator_env

#endif  // TESTS_LOCATOR_LOCATOR_ENV_H_
