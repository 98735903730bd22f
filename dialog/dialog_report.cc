// Each operation builds on the one below it: a heading clears the step line through
// ReportStep, a step clears the count line. Headings and steps are shown at once, a
// count when the pace allows (update_pace.h). Before a box, the lines are brought up
// to date, so the box never hides what led to it. The input queued meanwhile is
// dropped, so a key pressed during the run does not close the box unseen.

#include "dialog/dialog_report.h"

#include <cstdlib>

#include "dialog/import_dialog.h"
#include "dialog/toolkit/window_system.h"
#include "dialog/update_pace.h"

namespace {

void ShowBox(const char* text, const char* title, toolkit::MessageIcon icon) {
  ShowStatusNow();
  DiscardQueuedInput();
  toolkit::System().ShowMessageBox(text, title, icon);
}

}  // namespace

void ReportHeading(const char* text) {
  if (CurrentDialog == nullptr) return;
  CurrentDialog->SetTopLine(text);
  ReportStep("");
}

void ReportStep(const char* text) {
  if (CurrentDialog == nullptr) return;
  CurrentDialog->SetMiddleLine(text);
  CurrentDialog->SetBottomLine("");
  ShowStatusNow();
}

void ReportProgress(const char* text) {
  if (CurrentDialog == nullptr) return;
  CurrentDialog->SetBottomLine(text);
  ShowCountWhenDue();
}

void ShowWarning(const char* text) { ShowBox(text, "Warning", toolkit::MessageIcon::kWarning); }

void FatalError(const char* text) {
  ShowBox(text, "Error", toolkit::MessageIcon::kError);
  // exit, not _exit: the normal exit path closes what the process still holds open.
  exit(-1);
}
