// The test programs' forms of the message operations and the run hooks.

#include "tests/support/report_stub.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/report.h"
#include "import/run_frontend.h"

namespace testing_report {

std::vector<std::string>& Steps() {
  static std::vector<std::string> steps;
  return steps;
}

std::vector<std::string>& Progress() {
  static std::vector<std::string> progress;
  return progress;
}

void Clear() {
  Steps().clear();
  Progress().clear();
}

}  // namespace testing_report

void ReportStep(const char* text) { testing_report::Steps().push_back(text); }
void ReportProgress(const char* text) { testing_report::Progress().push_back(text); }

void FatalError(const char* text) {
  printf("ERROR: %s\n\n", text);
  fflush(stdout);
  exit(-1);
}

void RunBegins(const char*) {}
void RunStarted(const char*) {}
void RunCheckFailed(const char* text) { FatalError(text); }
void RunCompleted(const char*) {}
void RunEnds() {}
