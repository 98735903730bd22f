// The test programs' forms of the message operations.

#include "tests/support/report_stub.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "foundation/report.h"

namespace testing_report {

// A static inside a function is built on first use, so the list is ready even for a report made
// during static initialisation.
std::vector<std::string>& Steps() {
  static std::vector<std::string> steps;
  return steps;
}

std::vector<std::string>& Progress() {
  static std::vector<std::string> progress;
  return progress;
}

std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

namespace {
// Set during static initialisation, which runs on the thread that runs the tests.
const std::thread::id testThread = std::this_thread::get_id();
// Atomic because other threads add to it. The lists have no lock, which is why Record lets only
// the test thread touch them.
std::atomic<int> offThread{0};

// A report from another thread is counted and its text dropped. Otherwise the text is copied into
// both lists, so the caller may reuse its buffer.
void Record(std::vector<std::string>* kind, const char* text) {
  if (std::this_thread::get_id() != testThread) {
    ++offThread;
    return;
  }
  kind->push_back(text);
  Messages().push_back(text);
}
}  // namespace

int OffThreadReports() { return offThread.load(); }

// The lists are emptied in place, so references taken earlier stay valid.
void Clear() {
  Steps().clear();
  Progress().clear();
  Messages().clear();
  offThread.store(0);
}

}  // namespace testing_report

void ReportStep(const char* text) { testing_report::Record(&testing_report::Steps(), text); }
void ReportProgress(const char* text) { testing_report::Record(&testing_report::Progress(), text); }

void FatalError(const char* text) {
  printf("ERROR: %s\n\n", text);
  fflush(stdout);
  exit(-1);
}
