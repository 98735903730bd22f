// What the reliability tests share: sample installations written by the real
// generator, and the real TESKAR run inside them (its own copy, so that it finds the
// installation as its own folder). Then the comparisons that say whether an archive
// is the one a run started from or the complete one a clean import gives.

#ifndef TESTS_RELIABILITY_INSTALLATION_RUNS_H_
#define TESTS_RELIABILITY_INSTALLATION_RUNS_H_

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"

namespace reliability {

using testing_files::Bytes;

// Runs the sample generator into `folder` with `options` (such as "--tables obstruct
// --scale 2000"); false with the generator's output in `why` when it fails.
bool MakeSample(const std::string& folder, const std::string& options, std::string* why);

// Puts the program `program` into `folder` as TESKAR (a hard link when it can, a
// copy otherwise) and returns its path.
std::string PlaceProgram(const std::string& program, const std::string& folder);

struct ProgramRun {
  int status = -1;      // exit status, 0..255; -1 when ended by a signal or not run
  bool killed = false;  // ended by SIGKILL
  int endedBy = 0;      // the signal that ended it, or 0
  std::string output;   // standard output
  double seconds = 0;   // wall time
  double afterSignal = -1;  // seconds from the signal sent to the end; -1 when none was
};

// A program started by StartProgram and not yet waited for.
struct StartedProgram {
  int pid = -1;
  std::string outputPath;
  double start = 0;
};

// Starts `folder`/TESKAR as RunProgram does, its output going to `scratch`/`outputName`
// (names that begin with "program-output" are the runner's own, see FilesOutside).
StartedProgram StartProgram(const std::string& folder, const std::string& argument,
                            const std::vector<std::string>& environment,
                            const std::string& scratch,
                            const std::string& outputName = "program-output");

// Waits for `started` to end. With `signalAfter` >= 0 the process is sent `signal`
// that many seconds after its start if it still runs, and SIGKILL 20 s later.
ProgramRun AwaitProgram(const StartedProgram& started, double signalAfter = -1,
                        int signal = SIGKILL);

// True when another process holds the lock of the installation in `folder`.
bool LockIsHeld(const std::string& folder);

// Runs `folder`/TESKAR with one argument, with the environment of the process plus
// `environment` ("NAME=value" entries) and HOME and WINEPREFIX inside `scratch` (so
// that no registry of the machine takes part). With `killAfter` >= 0 the process is
// sent SIGKILL after that many seconds if it still runs.
ProgramRun RunProgram(const std::string& folder, const std::string& argument,
                      const std::vector<std::string>& environment, const std::string& scratch,
                      double killAfter = -1);

// Every regular file below `folder`, as relative paths, sorted; an installation's
// lock file (TESKAR.LCK at the top), the one file a run may add, is left out.
std::set<std::string> FilesBelow(const std::string& folder);

// The files below `scratch` that lie neither below one of `kept` (folder names in
// `scratch`, such as the installation and its pristine copy) nor are one of the
// runner's own files (the captured output, the operation count). A run must never
// make one.
std::set<std::string> FilesOutside(const std::string& scratch, const std::set<std::string>& kept);

// True when `a` and `b` hold the same description, the same names in the same
// order and the same bytes in each entry, the modified times of the table files
// aside (bytes 12..15 of each data and index file). `why` says what differs.
bool SameContents(const testing_files::EpdContents& a, const testing_files::EpdContents& b,
                  std::string* why);

// The success line of the console program.
inline const char* SuccessLine() { return "TESKAR - Successfully completed!\n"; }

// Copies `from` into `to`, both native paths; false when either fails.
bool CopyFile(const std::string& from, const std::string& to);

}  // namespace reliability

#endif  // TESTS_RELIABILITY_INSTALLATION_RUNS_H_
