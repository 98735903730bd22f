// The points where the console and the dialog forms of the import run differ. Each
// program supplies these alongside ReportStep, ReportProgress and FatalError.

#ifndef IMPORT_RUN_FRONTEND_H_
#define IMPORT_RUN_FRONTEND_H_

// Before anything else of a run: the dialog shows the path on its top line, makes the
// installation the working folder again and disables its buttons.
void RunBegins(const char* exportPath);

// After the export opened: the console prints its importing and "Started:" lines.
void RunStarted(const char* exportPath);

// A failed size check, after the extracted files were deleted. The console ends the
// process through FatalError; the dialog shows a warning and returns, and the run
// then returns false.
void RunCheckFailed(const char* text);

// After the extracted files of a successful run were deleted: the console prints its
// "Ended:" and success lines, the dialog resets its status lines.
void RunCompleted(const char* exportPath);

// At the end of every run that returns: the dialog enables its buttons again.
void RunEnds();

#endif  // IMPORT_RUN_FRONTEND_H_
