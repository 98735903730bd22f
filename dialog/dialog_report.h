// teskwin's forms of the message operations: the three status lines, the warning box
// and the error box that ends the program. DialogReporter hands the library's reports
// (foundation/report.h) to them. The status operations act on the current dialog and
// do nothing while there is none; the boxes do not need one.

#ifndef DIALOG_DIALOG_REPORT_H_
#define DIALOG_DIALOG_REPORT_H_

#include "foundation/report.h"

// Sets the top line to `text` and clears the two lines below it.
void ReportHeading(const char* text);

// Sets the middle line to `text` and clears the bottom one.
void ReportStep(const char* text);

// Sets the bottom line to `text`.
void ReportProgress(const char* text);

// A "Warning" box with `text`, no owner window and an OK button; the program goes on
// once it is closed.
void ShowWarning(const char* text);

// An "Error" box with `text`; once it is closed the process ends with exit status -1.
// Also the handler of the list containers' misuse.
[[noreturn]] void FatalError(const char* text);

// Headings and steps reach the window at once, counts at the pace of update_pace.h;
// both boxes show the lines as they stand before the box appears.

// The library's reports, each to the operation of the same name above.
class DialogReporter final : public teskar::Reporter {
 public:
  void ReportStep(const char* text) override { ::ReportStep(text); }
  void ReportProgress(const char* text) override { ::ReportProgress(text); }
  void ReportHeading(const char* text) override { ::ReportHeading(text); }
  void ShowWarning(const char* text) override { ::ShowWarning(text); }
};

#endif  // DIALOG_DIALOG_REPORT_H_
