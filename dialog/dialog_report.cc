// Each operation builds on the one below it: a heading clears the step line through
// ReportStep, a step clears the count line through ReportProgress.

#include "dialog/dialog_report.h"

#include <cstdlib>

#include "dialog/import_dialog.h"
#include "dialog/toolkit/window_system.h"

void ReportHeading(const char* text) {
  if (CurrentDialog == nullptr) return;
  CurrentDialog->SetTopLine(text);
  ReportStep("");
}

void ReportStep(const char* text) {
  if (CurrentDialog == nullptr) return;
  CurrentDialog->SetMiddleLine(text);
  ReportProgress("");
}

void ReportProgress(const char* text) {
  if (CurrentDialog == nullptr) return;
  CurrentDialog->SetBottomLine(text);
}

void ShowWarning(const char* text) {
  toolkit::System().ShowMessageBox(text, "Warning", toolkit::MessageIcon::kWarning);
}

void FatalError(const char* text) {
  toolkit::System().ShowMessageBox(text, "Error", toolkit::MessageIcon::kError);
  // exit, not _exit: the normal exit path closes what the process still holds open.
  exit(-1);
}
