// TESKAR, the console import tool: locates the simulator's installation, then imports
// the export file named by its one argument. Everything it prints goes to standard
// output.

#include <cstdio>

#include "console/console_report.h"
#include "console/export_argument.h"
#include "foundation/misuse.h"
#include "import/import_run.h"
#include "import/install_locator.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/standard_streams.h"

using namespace teskar;

int main(int argc, char** argv) {
  // A misuse of the lists is a fault of this program: it ends as every error does.
  SetMisuseHandler(&FatalError);
  // Before any file is opened, so that none takes a closed stream's number and
  // receives the run's lines. With a closed output the import still runs.
  platform::OpenClosedStandardStreams();
  // Every line printed is flushed (console_report.cc): whole lines, one write each.
  platform::BufferStandardOutput();
  // A Ctrl+C from here on ends a run at its next safe point, with its files cleaned up.
  platform::CatchInterrupts();
  // Extraction, the import and every index build each allocate arrays the size of
  // the table; fresh pages for each would cost more than the work done in them. A
  // setting of the whole process, so the program makes it, not the library.
  platform::RetainFreedMemory();
  // First, before the argument is looked at: without an installation even the usage
  // text is not shown.
  const RunResult located = LocateInstallation();
  if (located.outcome != RunResult::kCompleted) FatalError(located.text.c_str());

  if (argc < 2) {
    printf("\nTESKAR - Zelvane Database Import Tool (DOS)\n");
    printf("Usage:     TESKAR filename.dex\n\n");
    printf("           filename.dex    A Zelvane database export file\n\n");
    printf("V1.0 %s. Free to use and share.\n", __DATE__);
    return 0;
  }

  char buffer[kExportArgumentSize];
  const char* exportPath = TrimExportArgument(argv[1], buffer);
  if (exportPath == nullptr) return 0;
  // A failure or a failed check ends the process in EndRun; every other end is 0.
  ConsoleReporter reporter;
  EndRun(ImportRun(exportPath, &reporter));
  return 0;
}
