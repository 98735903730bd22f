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

  // Each setter keeps its line's text for the next push; the window shows it only
  // then (see update_pace.h for when that is).
  void SetTopLine(const std::string& text);
  void SetMiddleLine(const std::string& text);
  void SetBottomLine(const std::string& text);

  // True when a line changed since the last push.
  bool LinesChanged() const { return linesChanged_; }

  // Pushes all three lines into the controls; without a window only forgets that
  // they changed.
  void ShowLines();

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
  bool linesChanged_ = false;
  toolkit::IconHandle icon_;
};

// The top line between runs.
extern const char kImportPrompt[];

// The import dialog on screen, or nullptr. Set by the application from the dialog's
// creation until its destruction; the message operations do nothing while it is
// not set.
extern ImportDialog* CurrentDialog;

#endif  // DIALOG_IMPORT_DIALOG_H_
