// teskwin's forms of the import run's hooks: the run shows its path on the top line,
// starts from the installation folder however the open-file dialog left the working
// folder, keeps both buttons disabled while it lasts, turns a failed size check into a
// warning and leaves the status lines on the prompt, the path and the success text.

#include "dialog/dialog_report.h"
#include "dialog/import_dialog.h"
#include "import/install_locator.h"
#include "import/run_frontend.h"
#include "platform/process.h"

void RunBegins(const char* exportPath) {
  ReportHeading(exportPath);
  // Not checked, as at start-up: a folder that has gone makes the run's own file
  // tests fail on their terms.
  platform::SetWorkingFolder(InstallFolder);
  if (CurrentDialog != nullptr) CurrentDialog->EnableButtons(false);
}

void RunStarted(const char*) {}

void RunCheckFailed(const char* text) { ShowWarning(text); }

void RunCompleted(const char* exportPath) {
  ReportHeading(kImportPrompt);
  ReportStep(exportPath);
  ReportProgress("Import successfully completed.");
}

void RunEnds() {
  if (CurrentDialog != nullptr) CurrentDialog->EnableButtons(true);
}
