// The console program's forms of the library's reports and of a run's end. Steps
// become lines on standard output, running counts are not shown, the run's heading is
// its importing and "Started:" lines, and a failure or a failed check ends the
// process with its "ERROR: " line and exit status -1.

#ifndef CONSOLE_CONSOLE_REPORT_H_
#define CONSOLE_CONSOLE_REPORT_H_

#include "foundation/report.h"
#include "import/run_result.h"

class ConsoleReporter final : public teskar::Reporter {
 public:
  // "%s\n", flushed.
  void ReportStep(const char* text) override;
  // Not shown.
  void ReportProgress(const char* text) override;
  // `exportPath`'s "\nTESKAR - importing file %s\n" and "Started:   %s at %s\n\n".
  void ReportHeading(const char* exportPath) override;
  // A line of its own, as a step; the console's runs end on their checks instead.
  void ShowWarning(const char* text) override;
};

// Writes "ERROR: <text>" and an empty line, then ends the process with exit status -1
// through the normal exit path. Also the handler of the list containers' misuse.
[[noreturn]] void FatalError(const char* text);

// Carries out how a run ended: a completed run prints its "Ended:" and success
// lines, a failure and a failed check end the process through FatalError, nothing to
// do prints nothing.
void EndRun(const teskar::RunResult& result);

#endif  // CONSOLE_CONSOLE_REPORT_H_
