// The console program's message operations: steps become lines on standard output,
// running counts are not shown, and a fatal text ends the process after its line.

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"

void ReportStep(const char* text) { printf("%s\n", text); }

void ReportProgress(const char*) {}

void FatalError(const char* text) {
  printf("ERROR: %s\n\n", text);
  // exit, not _exit: the normal exit path writes out what is still buffered.
  exit(-1);
}
