// An installation the dialog program can locate from any start folder: a private home
// and Wine prefix whose drive C: holds C:\Zelvane with its probe archive, registered
// in the prefix's registry as the simulator's folder, and a folder for export files
// outside the installation. The environment and the working folder are restored, and
// everything is removed, when the object goes.

#ifndef TESTS_DIALOG_INSTALLATION_H_
#define TESTS_DIALOG_INSTALLATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace dialog_test {

class RegisteredInstallation {
 public:
  enum Contents {
    kProbeOnly,  // just the probe archive: enough to be located, not to import into
    kSample,     // the sample generator's airport table and its exports
  };

  explicit RegisteredInstallation(Contents contents = kProbeOnly);
  ~RegisteredInstallation();
  RegisteredInstallation(const RegisteredInstallation&) = delete;
  RegisteredInstallation& operator=(const RegisteredInstallation&) = delete;

  // Native paths: the installation folder (as the system resolves it) and the folder
  // for exports.
  const std::string& folder() const { return folder_; }
  const std::string& exports() const { return exports_; }
  // Makes the neutral folder the test started in the working folder again.
  void EnterStartFolder() const;

  // False when the sample was asked for but could not be written (no generator in
  // this build, or it failed).
  bool ready() const { return ready_; }

  // The native path of the airport archive, whatever the case of its name on disk.
  std::string AirportArchive() const;

  // The native paths of the files in the installation outside its system and exports
  // folders: what an import extracted and left behind.
  std::vector<std::string> ExtractedLeftBehind() const;

  // The private Wine prefix whose system.reg holds the registration.
  std::string prefix() const { return home_.path() + "/prefix"; }

  // Writes an export of `size` bytes whose header names `table`; returns its path.
  std::string WriteExport(const std::string& name, const char* table, int32_t recordSize,
                          size_t size) const;

 private:
  testing_files::TempFolder home_;
  testing_files::TempFolder start_;
  std::string folder_;
  std::string exports_;
  bool ready_ = true;
  bool hadPrefix_ = false;
  bool hadHome_ = false;
  std::string prefix_;
  std::string homeVariable_;
};

// The process's working folder.
std::string WorkingFolder();

}  // namespace dialog_test

#endif  // TESTS_DIALOG_INSTALLATION_H_
