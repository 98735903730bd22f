// How the library's long operations (the import run, the rebuilds and their builds,
// the wait for another run) report to the user: through an object the program hands
// in. The console prints steps as lines; the dialog program fills its status lines and
// shows its boxes. The library never ends the process: an operation that can fail
// returns how it ended, and the program carries that out (import/run_result.h).

#ifndef FOUNDATION_REPORT_H_
#define FOUNDATION_REPORT_H_

namespace teskar {

class Reporter {
 public:
  // One progress line, such as "Importing .DEX file into database records...".
  virtual void ReportStep(const char* text) = 0;

  // A running count, such as "100 of 260 records indexed"; a program may ignore it.
  virtual void ReportProgress(const char* text) = 0;

  // A heading above the steps: the export path at the start of a run. The console
  // shows none.
  virtual void ReportHeading(const char* text) = 0;

  // A warning the program goes on after, such as a failed size check in the dialog.
  virtual void ShowWarning(const char* text) = 0;

 protected:
  ~Reporter() = default;
};

// A Reporter that shows nothing: the reports of work done on copies the user does not
// see (teskdb's scratch folder, the sample generator, the benchmarks).
Reporter& SilentReporter();

}  // namespace teskar

#endif  // FOUNDATION_REPORT_H_
