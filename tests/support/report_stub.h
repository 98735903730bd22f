// What the library reported during a test to Recorder(): ReportStep and
// ReportProgress texts are recorded in order, each kind apart and both together.
// Reports must come from the thread that runs the test; any other is counted.

#ifndef TESTS_SUPPORT_REPORT_STUB_H_
#define TESTS_SUPPORT_REPORT_STUB_H_

#include <string>
#include <vector>

#include "foundation/report.h"

namespace testing_report {

// The reporter tests hand to the library (DexImporter::SetReporter, ImportRun).
teskar::Reporter& Recorder();

std::vector<std::string>& Steps();
std::vector<std::string>& Progress();
std::vector<std::string>& Messages();  // steps and progress texts in the order reported
int OffThreadReports();                // reports made from another thread since Clear()
void Clear();

}  // namespace testing_report

#endif  // TESTS_SUPPORT_REPORT_STUB_H_
