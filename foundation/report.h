// The message operations the common library reports through. Each program supplies
// its own form: the console prints lines, the dialog program fills status lines and
// shows message boxes. The library is written once against these three.

#ifndef FOUNDATION_REPORT_H_
#define FOUNDATION_REPORT_H_

// One progress line, such as "Importing .DEX file into database records...".
void ReportStep(const char* text);

// A running count, such as "100 of 260 records indexed"; a program may ignore it.
void ReportProgress(const char* text);

// Reports `text` and ends the process with exit status -1. Never returns.
[[noreturn]] void FatalError(const char* text);

#endif  // FOUNDATION_REPORT_H_
