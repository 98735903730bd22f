// The fuzz targets' forms of the message operations. See fatal_end.h.

#include "fuzz/harness/fatal_end.h"

#include "foundation/report.h"

namespace fuzz {
namespace {
std::string& Last() {
  static std::string last;
  return last;
}
}  // namespace

const std::string& LastStep() { return Last(); }
void ClearSteps() { Last().clear(); }

}  // namespace fuzz

void ReportStep(const char* text) { fuzz::Last() = text != nullptr ? text : ""; }

void ReportProgress(const char*) {}

void FatalError(const char* text) { throw fuzz::FatalEnd{text != nullptr ? text : ""}; }
