// Running the Windows build under Wine in tests. A fresh Wine prefix takes Wine most of
// a minute to set up, so one base prefix is made once (under a lock, for parallel
// runs) and never changed by the tests; it names no installation.

#ifndef TESTS_SUPPORT_WINE_H_
#define TESTS_SUPPORT_WINE_H_

#include <string>

#include "tests/support/test_files.h"

namespace testing_wine {

constexpr char kBasePrefix[] = "/tmp/teskar-wine-prefix";
constexpr char kAppPathKey[] =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zelvane.exe";

// True when the `wine` command exists.
bool WineInstalled();

// The cross-built program `name` ("TESKAR.exe"), or "" when it was not built.
std::string WindowsProgram(const char* name);

// Environment assignments for a quiet Wine on `prefix`, to stand before a command.
std::string WineEnvironment(const std::string& prefix);

// Makes the base prefix once; true when it is ready and names no installation.
bool PrepareBasePrefix(std::string* why);

// `text` with each "\r\n" as "\n": the Windows runtime writes standard output in text
// mode.
std::string WithoutCarriageReturns(const std::string& text);

// The tests' shell quoting (test_files.h), by the name the Wine tests use.
using testing_files::ShellQuote;

}  // namespace testing_wine

#endif  // TESTS_SUPPORT_WINE_H_
