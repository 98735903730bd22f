// Stands in for the import run while the common library does not carry it: the hooks
// in the order the run calls them, with the steps of a run whose export holds no
// records. Compiled out as soon as the real run is part of the library.

#ifdef DIALOG_TESTS_PENDING_IMPORT_RUN

#include <cstdio>

#include "foundation/report.h"
#include "import/import_run.h"
#include "import/run_frontend.h"
#include "platform/files.h"

bool ImportRun(const char* exportPath) {
  RunBegins(exportPath);
  FILE* file = platform::OpenFile(exportPath, "rb");
  if (file == nullptr) {
    char text[600];
    snprintf(text, sizeof text, "File not found: %s.", exportPath);
    FatalError(text);
  }
  platform::CloseFile(file);
  RunStarted(exportPath);
  ReportStep("Extracting files from Airport pod file...");
  ReportStep("Importing .DEX file into database records...");
  ReportStep("Rebuilding AIRPORT.DBI index...");
  ReportProgress("0 of 0 records indexed");
  ReportStep("Rebuilding Airport pod file...");
  RunCompleted(exportPath);
  RunEnds();
  return true;
}

#endif  // DIALOG_TESTS_PENDING_IMPORT_RUN
