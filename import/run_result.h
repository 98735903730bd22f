// How an import run, or the search for the installation, ended. The library returns
// it and never ends the process itself; each program carries it out in its own form
// (the console: "ERROR: " and exit status -1 for a failure, and for a failed check;
// the dialog: an "Error" box and exit status -1, or a "Warning" box and it goes on).

#ifndef IMPORT_RUN_RESULT_H_
#define IMPORT_RUN_RESULT_H_

#include <string>

namespace teskar {

struct RunResult {
  enum Outcome {
    kCompleted,    // done: the new archive is in place, or the installation found
    kNothingToDo,  // an export of no known table, or no archive of its table: no message
    kCheckFailed,  // the export's size does not fit its table; `text` says how
    kFailed,       // the run could not be done; `text` says why
  };
  Outcome outcome;
  std::string text;  // empty unless kCheckFailed or kFailed
};

}  // namespace teskar

#endif  // IMPORT_RUN_RESULT_H_
