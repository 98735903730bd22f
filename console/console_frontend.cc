// The console forms of the import run's hooks: framing lines around a run on standard
// output, and a failed size check that ends the process.

#include <cstdio>

#include "foundation/report.h"
#include "import/run_clock.h"
#include "import/run_frontend.h"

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

void RunBegins(const char*) {}

void RunStarted(const char* exportPath) {
  printf("\nTESKAR - importing file %s\n", exportPath);
  PrintStamp("Started:   %s at %s\n\n");
  fflush(stdout);
}

void RunCheckFailed(const char* text) { FatalError(text); }

void RunCompleted(const char*) {
  PrintStamp("\nEnded:     %s at %s\n");
  printf("TESKAR - Successfully completed!\n");
}

void RunEnds() {}
