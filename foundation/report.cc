// The silent reporter is one object for the whole process: it holds no state.

#include "foundation/report.h"

namespace teskar {

namespace {

class Silent final : public Reporter {
 public:
  void ReportStep(const char*) override {}
  void ReportProgress(const char*) override {}
  void ReportHeading(const char*) override {}
  void ShowWarning(const char*) override {}
};

}  // namespace

Reporter& SilentReporter() {
  static Silent silent;
  return silent;
}

}  // namespace teskar
