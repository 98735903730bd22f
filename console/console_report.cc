// Each line is flushed: a user who pipes the output (`TESKAR x.dex | tee log`) sees
// each step as it happens.

#include "console/console_report.h"

#include <cstdio>
#include <cstdlib>

#include "import/run_clock.h"

using namespace teskar;

namespace {

// The "<date> at <time>" of a framing line; the clock is read for the time first.
void PrintStamp(const char* format) {
  char time[9];
  char date[9];
  TimeText(time);
  DateText(date);
  printf(format, date, time);
}

}  // namespace

void ConsoleReporter::ReportStep(const char* text) {
  printf("%s\n", text);
  fflush(stdout);
}

void ConsoleReporter::ReportProgress(const char*) {}

void ConsoleReporter::ReportHeading(const char* exportPath) {
  printf("\nTESKAR - importing file %s\n", exportPath);
  PrintStamp("Started:   %s at %s\n\n");
  fflush(stdout);
}

void ConsoleReporter::ShowWarning(const char* text) { ReportStep(text); }

void FatalError(const char* text) {
  printf("ERROR: %s\n\n", text);
  // exit, not _exit: the normal exit path writes out what is still buffered.
  exit(-1);
}

void EndRun(const RunResult& result) {
  switch (result.outcome) {
    case RunResult::kCompleted:
      PrintStamp("\nEnded:     %s at %s\n");
      printf("TESKAR - Successfully completed!\n");
      break;
    case RunResult::kNothingToDo:
      break;
    case RunResult::kCheckFailed:
    case RunResult::kFailed:
      FatalError(result.text.c_str());
  }
}
