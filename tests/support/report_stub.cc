// The test programs' recording reporter.

#include "tests/support/report_stub.h"

#include <atomic>
#include <thread>

using namespace teskar;

namespace testing_report {

// A function-local static is built on first use, so the list is ready even for a call made during
// static initialisation.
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
std::atomic<int> offThread{0};

// Off the test thread the text is dropped and counted, so the vectors are touched by one thread
// and need no lock; the counter is atomic for that reason.
void Record(std::vector<std::string>* kind, const char* text) {
  if (std::this_thread::get_id() != testThread) {
    ++offThread;
    return;
  }
  kind->push_back(text);
  Messages().push_back(text);
}
class Recording final : public Reporter {
 public:
  void ReportStep(const char* text) override { Record(&Steps(), text); }
  void ReportProgress(const char* text) override { Record(&Progress(), text); }
  void ReportHeading(const char*) override {}
  void ShowWarning(const char*) override {}
};
}  // namespace

Reporter& Recorder() {
  static Recording recording;
  return recording;
}

int OffThreadReports() { return offThread.load(); }

// The lists and the counter last as long as the program, so reports of an earlier test stay until
// this runs.
void Clear() {
  Steps().clear();
  Progress().clear();
  Messages().clear();
  offThread.store(0);
}

}  // namespace testing_report
