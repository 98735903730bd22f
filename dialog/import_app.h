// teskwin's application object. Its start-up hook locates the installation and then
// either shows the import dialog until the user closes it, or, when the command tail
// names an export file, shows the dialog without waiting, imports that file and ends.

#ifndef DIALOG_IMPORT_APP_H_
#define DIALOG_IMPORT_APP_H_

#include "dialog/toolkit/application.h"

class ImportApp : public toolkit::Application {
 public:
  // Ends the process through FatalError when no installation is found, before any
  // dialog is shown.
  void InitInstance() override;
};

// The one application object of the program.
extern ImportApp theApp;

#endif  // DIALOG_IMPORT_APP_H_
