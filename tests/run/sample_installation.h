// A sample installation for one test: written once per test program by the sample
// generator, then copied afresh for each test, with TESKAR copied in so that the
// program finds the installation as its own folder.

#ifndef TESTS_RUN_SAMPLE_INSTALLATION_H_
#define TESTS_RUN_SAMPLE_INSTALLATION_H_

#include <string>

#include "tests/support/test_files.h"

namespace testing_files {

// The folder of a sample installation that the generator writes with
// `sampleOptions` ("--tables waypoint --scale 300"; "" for its defaults), written once
// per test program and list of options. Tests copy it; none may change it.
const std::string& PristineInstallation(const std::string& sampleOptions = "");

class SampleInstallation {
 public:
  // `program`: the file copied into the folder as the program to run ("" for none).
  explicit SampleInstallation(const std::string& program = TESKAR_BINARY,
                              const std::string& programName = "TESKAR");
  const std::string& path() const { return path_; }
  std::string File(const std::string& relative) const { return path_ + "/" + relative; }
  // Runs the copied program in the installation folder with `arguments`.
  RunResult RunProgram(const std::string& arguments) const;
  // What a run may leave behind: every file below the installation's DATABASE folder,
  // run folders ("TESKAR-RUN-...") and temporary archives ("system/...TMP~").
  std::vector<std::string> LeftInDatabase() const;
  // The archive of `table` ("airport"), as the generator names it.
  std::string Archive(const std::string& table) const;

 private:
  TempFolder folder_;
  std::string path_;
  std::string programName_;
};

}  // namespace testing_files

#endif  // TESTS_RUN_SAMPLE_INSTALLATION_H_
