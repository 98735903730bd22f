// The two code paths of teskwin's start-up. The command tail is not split into arguments:
// the whole of it, trimmed of spaces and of one enclosing pair of quotes, is one path.

#include "dialog/import_app.h"

#include "dialog/command_path.h"
#include "dialog/dialog_report.h"
#include "dialog/dialog_run.h"
#include "dialog/import_dialog.h"
#include "foundation/misuse.h"
#include "import/install_locator.h"

using namespace teskar;

ImportApp theApp;

void ImportApp::InitInstance() {
  // A misuse of the lists is a fault of this program: it ends as every error does.
  SetMisuseHandler(&FatalError);
  EnableThreeDControls();
  const RunResult located = LocateInstallation();
  if (located.outcome != RunResult::kCompleted) FatalError(located.text.c_str());

  if (CommandTail().empty()) {
    ImportDialog dialog;
    SetMainWindow(&dialog);
    CurrentDialog = &dialog;
    dialog.DoModal();
    CurrentDialog = nullptr;
    SetMainWindow(nullptr);
    return;
  }

  char buffer[kCommandPathSize];
  const char* exportPath = TrimCommandPath(CommandTail().c_str(), buffer);
  if (exportPath == nullptr) return;

  // The path's extension is not checked on this code path, and nobody is asked anything:
  // the dialog only shows the run and goes as soon as the run returns.
  ImportDialog dialog;
  SetMainWindow(&dialog);
  CurrentDialog = &dialog;
  dialog.Create();
  dialog.ShowNormal();
  RunImport(exportPath);
  dialog.DestroyWindow();
  CurrentDialog = nullptr;
  SetMainWindow(nullptr);
}
