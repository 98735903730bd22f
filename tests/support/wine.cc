/*
 * Prepares one Wine prefix shared by all test runs and builds the command text for using it. A
 * marker file records that setup finished, and a file lock keeps parallel processes from making or
 * changing the prefix at once. Whether an installation is registered is read from system.reg on
 * disk, so each change is followed by a wait for the Wine server to end.
 */
#include "tests/support/wine.h"

#include <strings.h>

#include "tests/support/test_files.h"

namespace testing_wine {
namespace {

// The registry file names the simulator's executable (any letter case).
bool NamesInstallation(const std::string& prefix) {
  testing_files::Bytes reg = testing_files::ReadFile(prefix + "/system.reg");
  std::string text(reg.begin(), reg.end());
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The registry file doubles its backslashes, so four in the literal match the two in the text.
  // The closing bracket ties the match to the end of a section name. A missing file reads as empty
  // and gives false.
  return text.find("app paths\\\\zelvane.exe]") != std::string::npos;
}

}  // namespace

bool WineInstalled() { return testing_files::Run("command -v wine").status == 0; }

std::string WindowsProgram(const char* name) {
  std::string path = std::string(TESKAR_WIN_BUILD_DIR) + "/" + name;
  return testing_files::Exists(path) ? path : "";
}

std::string WineEnvironment(const std::string& prefix) {
  // Without the prompts for Wine's optional runtimes.
  return "WINEPREFIX=" + ShellQuote(prefix) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
}

bool PrepareBasePrefix(std::string* why) {
  const std::string base = kBasePrefix;
  const std::string env = WineEnvironment(base);
  // The marker is tested inside the lock, so a process that had to wait finds the work done. A
  // prefix without the marker is taken as half made and built anew, and the marker is set only
  // once system.reg exists.
  testing_files::RunResult made = testing_files::Run(
      "flock /tmp/teskar-wine-prefix.lock sh -c " +
      ShellQuote("if [ ! -f " + base + "/.teskar-ready ]; then rm -rf " + base + "; " + env +
                 "wineboot -u; " + env + "wineserver -w; [ -f " + base + "/system.reg ] && touch " +
                 base + "/.teskar-ready; fi"));
  if (!testing_files::Exists(base + "/.teskar-ready")) {
    *why = "Wine could not set up " + base + ": " + made.error;
    return false;
  }
  if (NamesInstallation(base)) {
    testing_files::Run("flock /tmp/teskar-wine-prefix.lock sh -c " +
                       ShellQuote(env + "wine reg delete " + ShellQuote(kAppPathKey) + " /f; " +
                                  env + "wineserver -w"));
    // The file is read again, since the result of the delete command itself is not looked at.
    if (NamesInstallation(base)) {
      *why = base + " names an installation and it could not be removed";
      return false;
    }
  }
  return true;
}

std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a \r right before \n is dropped: "a\r\nb\rc" becomes "a\nb\rc".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace testing_wine
