// How the fuzz targets see the library's message operations. ReportStep and
// ReportProgress are recorded as the last step text only. FatalError ends the
// process in the programs; here it throws FatalEnd instead. So the target returns to
// libFuzzer with every object of the run destroyed on the way out. The library is
// built with exceptions enabled; it never throws or catches one itself.

#ifndef FUZZ_HARNESS_FATAL_END_H_
#define FUZZ_HARNESS_FATAL_END_H_

#include <string>

namespace fuzz {

struct FatalEnd {
  std::string text;
};

// The text of the last ReportStep call, empty before the first.
const std::string& LastStep();
void ClearSteps();

}  // namespace fuzz

#endif  // FUZZ_HARNESS_FATAL_END_H_
