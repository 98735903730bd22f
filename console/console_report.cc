// The console program's message operations: steps become lines on standard output,
// running counts are not shown, and a fatal text ends the process after its line.

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"

// Each line is flushed: a user who pipes the output (`TESKAR x.dex | tee log`) sees
// each step as it happens.
void ReportStep(const char* text) {
  printf("%s\n", text);
  fflush(stdout);
}

void ReportProgress(const char*) {}

void FatalError(const char* text) {
  printf("ERROR: %s\n\n", text);
  // exit, not _exit: the normal exit path writes out what is still buffered.
  exit(-1);
}
