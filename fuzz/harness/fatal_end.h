// How the fuzz targets see the library's reports and ends. The run's steps are
// recorded as the last step text only (StepRecorder). A misuse of the lists ends the
// process in the programs; here its handler, installed before any target runs,
// throws FatalEnd instead. So the target returns to libFuzzer with every object of
// the run destroyed on the way out. The library is built with exceptions enabled; it
// never throws or catches one itself.

#ifndef FUZZ_HARNESS_FATAL_END_H_
#define FUZZ_HARNESS_FATAL_END_H_

#include <string>

#include "foundation/report.h"

namespace fuzz {

struct FatalEnd {
  std::string text;
};

// Keeps the text of the last ReportStep call, empty before the first.
class StepRecorder final : public teskar::Reporter {
 public:
  void ReportStep(const char* text) override { last_ = text != nullptr ? text : ""; }
  void ReportProgress(const char*) override {}
  void ReportHeading(const char*) override {}
  void ShowWarning(const char*) override {}
  const std::string& LastStep() const { return last_; }

 private:
  std::string last_;
};

}  // namespace fuzz

#endif  // FUZZ_HARNESS_FATAL_END_H_
