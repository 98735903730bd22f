/*
 * Gives each test its own installation to work on. PristineInstallation runs the generator once
 * for each list of options and remembers the folder it wrote. The SampleInstallation constructor
 * copies the folder made with the default options and adds the program, which RunProgram then
 * starts with the copy as its working folder. LeftInDatabase and Archive look into that same copy.
 */
#include "tests/run/sample_installation.h"

#include <dirent.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "tests/support/wine.h"

namespace testing_files {
const std::string& PristineInstallation(const std::string& sampleOptions) {
  // One folder per list of options, each written once per test program.
  static std::mutex lock;
  static std::map<std::string, std::string> written;
  static TempFolder folder(false);
  // Held while the generator runs too, so a second thread asking for the same options waits for
  // the finished folder. It also keeps the numbering by map size unique: pristine0, pristine1 and
  // so on.
  std::lock_guard<std::mutex> hold(lock);
  auto found = written.find(sampleOptions);
  if (found != written.end()) return found->second;
  const std::string path = folder.path() + "/pristine" + std::to_string(written.size());
  RunResult made = Run(std::string(MAKE_SAMPLE_BINARY) + " " + testing_wine::ShellQuote(path) +
                       (sampleOptions.empty() ? "" : " " + sampleOptions));
  if (made.status != 0) {
    fprintf(stderr, "make_sample failed: %s%s\n", made.output.c_str(), made.error.c_str());
    abort();
  }
  // The reference stays good after later calls, because a std::map does not move its elements when
  // others are inserted.
  return written.emplace(sampleOptions, path).first->second;
}

SampleInstallation::SampleInstallation(const std::string& program, const std::string& programName)
    : folder_(false), path_(folder_.path() + "/install"), programName_(programName) {
  // The copy becomes path_ itself only while path_ does not exist; cp would put it inside an
  // existing folder.
  Run("cp -a " + testing_wine::ShellQuote(PristineInstallation()) + " " +
      testing_wine::ShellQuote(path_));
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
  // A folder that cannot be opened adds nothing to the list.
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
