// How an import run, or the search for the installation, ended. The library returns
// it and never ends the process itself; each program carries it out in its own form
// (the console: "ERROR: " and exit status -1 for a failure, and for a failed check;
// the dialog: an "Error" box and exit status -1, or a "Warning" box and it goes on).

#ifndef IMPORT_RUN_RESULT_H_
#define IMPORT_RUN_RESULT_H_

#include <cstdio>
#include <string>
#include <utility>

namespace teskar {

// The texts of a run's ends, one copy for the run and for the import statement,
// which must say exactly what the run would. The "%s" is the table's display name.
constexpr char kCorruptExportText[] = "Corrupt database import file.";
constexpr char kInvalidRecordSizeText[] = "Invalid record size in export file.";
constexpr char kCannotExtractText[] = "Cannot extract files from %s pod file.";
constexpr char kCannotRebuildText[] = "Cannot rebuild %s pod file.";
constexpr char kInterruptedText[] = "Import interrupted.";
constexpr char kNotEnoughMemoryText[] = "Not enough memory.";

// `format`, one of the texts above that names a table, with `displayName` in it.
inline std::string TableText(const char* format, const char* displayName) {
  char text[128];
  snprintf(text, sizeof text, format, displayName);
  return text;
}

struct RunResult {
  enum Outcome {
    kCompleted,    // done: the new archive is in place, or the installation found
    kNothingToDo,  // an export of no known table, or no archive of its table: no message
    kCheckFailed,  // the export's size does not fit its table; `text` says how
    kFailed,       // the run could not be done; `text` says why
  };
  Outcome outcome;
  std::string text;  // empty unless kCheckFailed or kFailed

  static RunResult Of(Outcome outcome, std::string text = "") {
    RunResult result;
    result.outcome = outcome;
    result.text = std::move(text);
    return result;
  }
  // A failure with `format` naming the table.
  static RunResult Failed(const char* format, const char* displayName) {
    return Of(kFailed, TableText(format, displayName));
  }
};

}  // namespace teskar

#endif  // IMPORT_RUN_RESULT_H_
