// The run's own heading comes once the export has opened. The dialog shows the path
// before, so that an export that cannot be opened is named on the top line behind
// its error box; the run's heading then sets the same text again.

#include "dialog/dialog_run.h"

#include "dialog/dialog_report.h"
#include "dialog/import_dialog.h"
#include "dialog/update_pace.h"
#include "foundation/safe_point.h"
#include "import/import_run.h"
#include "import/install_locator.h"
#include "platform/process.h"

using namespace teskar;

void RunBegins(const char* exportPath) {
  // On the run's thread, the dialog's own, which alone may touch its windows.
  SetKeepAliveHook(&KeepWindowAlive);
  ReportHeading(exportPath);
  // Not checked, as at start-up: a folder that has gone makes the run's own file
  // tests fail on their terms.
  platform::SetWorkingFolder(InstallFolder);
  if (CurrentDialog != nullptr) CurrentDialog->EnableButtons(false);
}

void RunCheckFailed(const char* text) { ShowWarning(text); }

void RunCompleted(const char* exportPath) {
  if (CurrentDialog == nullptr) return;
  // What a heading, a step and a count would leave, in one push: the prompt, the
  // path, the success text.
  CurrentDialog->SetTopLine(kImportPrompt);
  CurrentDialog->SetMiddleLine(exportPath);
  CurrentDialog->SetBottomLine("Import successfully completed.");
  ShowStatusNow();
}

void RunEnds() {
  // Nothing the run reported waits past its end, and nothing the user did during it
  // acts after it: the buttons come back on an empty input queue.
  ShowStatusNow();
  DiscardQueuedInput();
  if (CurrentDialog != nullptr) CurrentDialog->EnableButtons(true);
  // The buttons repaint themselves only when asked to, and after a command-tail run
  // nobody else asks before the window goes.
  PaintWindowNow();
}

void RunImport(const char* exportPath) {
  RunBegins(exportPath);
  DialogReporter reporter;
  const RunResult result = ImportRun(exportPath, &reporter);
  switch (result.outcome) {
    case RunResult::kFailed:
      FatalError(result.text.c_str());
    case RunResult::kCheckFailed:
      RunCheckFailed(result.text.c_str());
      break;
    case RunResult::kCompleted:
      RunCompleted(exportPath);
      break;
    case RunResult::kNothingToDo:
      break;
  }
  RunEnds();
}
