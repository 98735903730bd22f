// How a teskdb command ends: with an exit status that says what it found, and, when
// it ends early, one message that says why.
//
// A command returns its status. A helper deep inside a command may meet an error it
// cannot go on from (an unreadable file, an unknown table), or notice that the user
// asked to stop. It then ends the command by throwing CommandEnd. So everything on
// the way out (open files, the installation lock, the scratch folder) is released in
// order before main returns. CommandEnd is thrown from teskdb's own code, and through
// the library's only for a misuse of its lists, which the lists report before they
// change anything (EndCommandOnMisuse): the library's long operations return first,
// and the interrupt is looked at after them.

#ifndef TESKDB_COMMAND_END_H_
#define TESKDB_COMMAND_END_H_

#include <functional>
#include <string>

enum ExitStatus : int {
  kExitOk = 0,
  // verify found a fault, diff found that TESKAR would refuse the export or that its
  // import would change no record at all (no definition, or a key field outside the
  // record), dump --key found no such record, show found an export whose length does
  // not fit its header.
  kExitFound = 1,
  // A usage error, an unknown table, a missing installation, archive or file, input
  // that cannot be read, leaves columns out or whose values fail make-dex's checks, a
  // failed write other than to a reader that has gone.
  kExitError = 2,
  kExitInterrupted = 130,
  // The reader of standard output stopped early: 128 + SIGPIPE, as the standard
  // tools end then (the Windows program ends with the same number).
  kExitBrokenPipe = 141,
};

class CommandEnd {
 public:
  CommandEnd(int status, std::string message) : status_(status), message_(std::move(message)) {}
  int status() const { return status_; }
  // Empty when everything the user needs was printed already.
  const std::string& message() const { return message_; }

 private:
  int status_;
  std::string message_;
};

// Ends the running command with `status`; `message` goes to standard error.
[[noreturn]] void EndCommand(int status, const std::string& message);

// The handler of the library's list misuse (foundation/misuse.h), installed first
// thing in main: ends the running command with status 2 and the misuse's text.
[[noreturn]] void EndCommandOnMisuse(const char* text);

// Ends the running command with status 130 once the user has asked to stop
// (foundation/safe_point.h). Cheap enough to call once per record.
void StopIfInterrupted();

// Runs `command` and returns its exit status. A CommandEnd's message is printed as
// "teskdb: <message>" on standard error; running out of memory ends with status 2.
int RunCommand(const std::function<int()>& command);

#endif  // TESKDB_COMMAND_END_H_
