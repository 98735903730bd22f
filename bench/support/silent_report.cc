// The message operations of a bench program that reports nothing while it measures.
// A program that defines its own (pipeline_bench records the steps) is not linked
// with these (bench/CMakeLists.txt).

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"

void ReportStep(const char*) {}
void ReportProgress(const char*) {}
void FatalError(const char* text) {
  printf("ERROR: %s\n\n", text);
  exit(-1);
}
