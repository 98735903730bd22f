// The generator's forms of the library's message operations and run hooks. The index
// rebuilds it calls announce each index through ReportStep; the generator prints its
// own summary instead, so steps and progress are silent. A fatal error is printed and
// ends the generator with status -1, as in the programs.

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"
#include "import/run_frontend.h"

void ReportStep(const char*) {}
void ReportProgress(const char*) {}

void FatalError(const char* text) {
  fprintf(stderr, "make_sample: %s\n", text);
  exit(-1);
}

// The generator runs no import; these only complete the library's link needs.
void RunBegins(const char*) {}
void RunStarted(const char*) {}
void RunCheckFailed(const char* text) { FatalError(text); }
void RunCompleted(const char*) {}
void RunEnds() {}
