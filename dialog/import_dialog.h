// The import dialog of teskwin: "Import..." asks for an export file and runs the
// import on it, "Done" closes, and three status lines follow the run. The dialog that
// is on screen is reachable as CurrentDialog, through which the message operations
// and the run's hooks reach the status lines and the buttons.

#ifndef DIALOG_IMPORT_DIALOG_H_
#define DIALOG_IMPORT_DIALOG_H_

#include <string>

#include "dialog/toolkit/button.h"
#include "dialog/toolkit/dialog.h"

class ImportDialog : public toolkit::Dialog {
 public:
  // The dialog object with empty status lines and the application icon loaded. No
  // window exists until DoModal or Create.
  explicit ImportDialog(toolkit::WindowHandle parent = nullptr);

  // Each setter keeps its line's text and pushes all three lines into the controls,
  // so the window shows the change at once; without a window only the text is kept.
  void SetTopLine(const std::string& text);
  void SetMiddleLine(const std::string& text);
  void SetBottomLine(const std::string& text);

  // Enables or disables "Done" and "Import..." together; nothing without a window.
  void EnableButtons(bool enable);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(toolkit::DataExchange& exchange) override;
  toolkit::MessageTable Messages() const override;

 private:
  void OnSysCommand(unsigned command);
  void OnPaint();
  toolkit::IconHandle OnQueryDragIcon();
  void OnImport();

  static const toolkit::MessageEntry kMessages[];

  toolkit::Button done_;
  toolkit::Button import_;
  std::string topLine_;
  std::string middleLine_;
  std::string bottomLine_;
  toolkit::IconHandle icon_;
};

// The top line between runs.
extern const char kImportPrompt[];

// The import dialog on screen, or nullptr. Set by the application from the dialog's
// creation until its destruction; the message operations do nothing while it is
// not set.
extern ImportDialog* CurrentDialog;

#endif  // DIALOG_IMPORT_DIALOG_H_
