// teskdb's forms of the message operations the library reports through, and of the
// import run's hooks. teskdb never runs an import into the installation: the library
// works for it only on the scratch folder (an index rebuild for verify, an import
// tried out for diff), so the steps and running counts the library reports are
// about scratch copies and are not shown. A fatal text ends the process with status
// 2, after the scratch folder is gone.

#include "foundation/report.h"

#include <cstdio>
#include <cstdlib>

#include "import/run_frontend.h"
#include "teskdb/command_end.h"
#include "teskdb/scratch_folder.h"

void ReportStep(const char*) {}

void ReportProgress(const char*) {}

void FatalError(const char* text) {
  fflush(stdout);
  fprintf(stderr, "teskdb: %s\n", text);
  RemoveScratchFolderNow();
  // exit, not _exit: what standard output still holds is written out.
  exit(kExitError);
}

void RunBegins(const char*) {}
void RunStarted(const char*) {}
void RunCheckFailed(const char* text) { FatalError(text); }
void RunCompleted(const char*) {}
void RunEnds() {}
