// What the library reported during a test: ReportStep and ReportProgress texts are
// recorded in order; FatalError prints "ERROR: <text>" and exits with -1, so tests
// check it with EXPECT_EXIT.

#ifndef TESTS_SUPPORT_REPORT_STUB_H_
#define TESTS_SUPPORT_REPORT_STUB_H_

#include <string>
#include <vector>

namespace testing_report {

std::vector<std::string>& Steps();
std::vector<std::string>& Progress();
void Clear();

}  // namespace testing_report

#endif  // TESTS_SUPPORT_REPORT_STUB_H_
