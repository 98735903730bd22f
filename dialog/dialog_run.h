// One import in teskwin: the run's beginning and its ends as the dialog shows them,
// around the library's import run. The run shows its path on the top line. It starts
// from the installation folder, however the open-file dialog left the working
// folder. Both buttons stay disabled while it lasts, and its safe points keep the
// window painted. A failed size check becomes a warning, a failure the error box
// that ends the program. At the end the status lines show the prompt, the path and
// the success text.

#ifndef DIALOG_DIALOG_RUN_H_
#define DIALOG_DIALOG_RUN_H_

// Imports the export at `exportPath` and carries out how the run ended.
void RunImport(const char* exportPath);

// The steps of RunImport, in the order it takes them.
// Before the run: the path on the top line (also when the export cannot be opened),
// the installation as the working folder, the buttons off.
void RunBegins(const char* exportPath);
// A failed size check: the "Warning" box; the program goes on.
void RunCheckFailed(const char* text);
// A completed run: the prompt, the path and the success text, in one push.
void RunCompleted(const char* exportPath);
// At the end of every run that returns: what waited shown, queued input dropped, the
// buttons on again.
void RunEnds();

#endif  // DIALOG_DIALOG_RUN_H_
