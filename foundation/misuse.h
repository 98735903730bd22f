// Misuse of the list containers (an iterator without a list, sorting or checking
// order without a filter) is a fault of the calling code, not of its input: there is
// nothing to return to. It ends through the handler the program installs at start-up,
// which reports the text and ends the process (the console's and the dialog's
// FatalError), or ends the command (teskdb).

#ifndef FOUNDATION_MISUSE_H_
#define FOUNDATION_MISUSE_H_

namespace teskar {

// Ends what is under way with `text`. Must not return.
using MisuseHandler = void (*)(const char* text);

// Installs `handler` for the whole process; nullptr restores the default, which
// writes "ERROR: <text>" and an empty line on standard output and exits with -1.
// Call at start-up, before any list is used.
void SetMisuseHandler(MisuseHandler handler);

// Hands `text` to the installed handler. Should the handler return, the process ends
// as by the default.
[[noreturn]] void EndOnMisuse(const char* text);

}  // namespace teskar

#endif  // FOUNDATION_MISUSE_H_
