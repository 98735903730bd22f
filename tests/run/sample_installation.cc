#include "tests/run/sample_installation.h"

#include <dirent.h>

#include <cstdlib>
#include <mutex>

#include "tests/support/wine.h"

namespace testing_files {
namespace {

// The pristine installation, written once per test program.
const std::string& Pristine() {
  static std::string path;
  static std::once_flag once;
  std::call_once(once, [] {
    static TempFolder folder(false);
    path = folder.path() + "/pristine";
    RunResult made = Run(std::string(MAKE_SAMPLE_BINARY) + " " + testing_wine::ShellQuote(path));
    if (made.status != 0) {
      fprintf(stderr, "make_sample failed: %s%s\n", made.output.c_str(), made.error.c_str());
      abort();
    }
  });
  return path;
}

}  // namespace

SampleInstallation::SampleInstallation(const std::string& program, const std::string& programName)
    : folder_(false), path_(folder_.path() + "/install"), programName_(programName) {
  Run("cp -a " + testing_wine::ShellQuote(Pristine()) + " " + testing_wine::ShellQuote(path_));
  if (!program.empty()) {
    Run("cp " + testing_wine::ShellQuote(program) + " " +
        testing_wine::ShellQuote(path_ + "/" + programName));
  }
}

RunResult SampleInstallation::RunProgram(const std::string& arguments) const {
  return Run("./" + programName_ + " " + arguments, path_);
}

std::vector<std::string> SampleInstallation::LeftInDatabase() const {
  std::vector<std::string> left;
  auto list = [&left](const std::string& folder, const std::string& shown, bool all) {
    if (DIR* dir = opendir(folder.c_str())) {
      while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (all || name.find("TESKAR-RUN-") == 0 || name.find(".TMP~") != std::string::npos) {
          left.push_back(shown + name);
        }
      }
      closedir(dir);
    }
  };
  list(path_ + "/DATABASE", "", true);
  list(path_, "", false);
  list(path_ + "/system", "system/", false);
  return left;
}

std::string SampleInstallation::Archive(const std::string& table) const {
  // The generator's spelling may be either; the file system here tells them apart.
  std::string lower = path_ + "/system/" + table + ".epd";
  return Exists(lower) ? lower : path_ + "/system/" + table + ".EPD";
}

}  // namespace testing_files
