// Identifiers of teskwin's resources and controls, shared by the program and its
// resource script. Plain #defines only: the resource compiler reads this file too.

#ifndef DIALOG_RESOURCE_H_
#define DIALOG_RESOURCE_H_

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_IMPORT_DIALOG 102
#define IDR_MAINFRAME 128

// Controls of the import dialog. "Done" is the system's OK identifier, so the
// dialog's default OK handling closes it.
#define IDC_DONE 1
#define IDC_IMPORT 1000
#define IDC_MIDDLE_LINE 1001
#define IDC_BOTTOM_LINE 1002
#define IDC_TOP_LINE 1003

// The About entry appended to the system menu. System commands keep their low four
// bits for the system's own use, so the entry's identifier leaves them clear.
#define IDM_ABOUTBOX 0x0010

#endif  // DIALOG_RESOURCE_H_
