// teskwin's forms of the message operations. Besides the three the common library
// reports through (foundation/report.h), the dialog's own import code path uses a heading
// for the top status line and a warning box. The status operations act on the
// current dialog and do nothing while there is none; the boxes do not need one.

#ifndef DIALOG_DIALOG_REPORT_H_
#define DIALOG_DIALOG_REPORT_H_

#include "foundation/report.h"

// Sets the top line to `text` and clears the two lines below it.
void ReportHeading(const char* text);

// A "Warning" box with `text`, no owner window and an OK button; the program goes on
// once it is closed.
void ShowWarning(const char* text);

// In this program ReportStep sets the middle line and clears the bottom one,
// ReportProgress sets the bottom line, and FatalError shows an "Error" box and ends
// the process with exit status -1 once it is closed. Headings and steps reach the
// window at once, counts at the pace of update_pace.h; both boxes show the lines as
// they stand before the box appears.

#endif  // DIALOG_DIALOG_REPORT_H_
