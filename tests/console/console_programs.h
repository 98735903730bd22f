// What the console tests share: the usage text the program must print, quoting for
// the shell, and small installations and prefixes in temporary folders.

#ifndef TESTS_CONSOLE_CONSOLE_PROGRAMS_H_
#define TESTS_CONSOLE_CONSOLE_PROGRAMS_H_

#include <cstring>
#include <string>

#include "tests/support/test_files.h"

namespace console_programs {

// The usage text up to the version line's build date, and what follows the date.
inline const std::string& UsageHead() {
  static const std::string head =
      "\nTESKAR - Zelvane Database Import Tool (DOS)\n"
      "Usage:     TESKAR filename.dex\n\n"
      "           filename.dex    A Zelvane database export file\n\n"
      "V1.0 ";
  return head;
}
inline const char* UsageTail() { return ". Free to use and share.\n"; }

inline const char* NotLocated() { return "ERROR: Zelvane cannot be located on this machine.\n\n"; }

// True when `text` has the form of `shape`, in which each '#' stands for one decimal
// digit and every other character for itself.
inline bool HasShape(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == '#' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

// The text with its build date (as the compiler's date macro writes it, such as
// "Apr  5 2000") replaced by "<date>", or "no date: <text>" when it has none there.
inline std::string WithoutBuildDate(const std::string& text) {
  const std::string& head = UsageHead();
  if (text.compare(0, head.size(), head) != 0 || text.size() < head.size() + 11) {
    return "no date: " + text;
  }
  std::string date = text.substr(head.size(), 11);
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  bool month = false;
  for (int m = 0; m < 12; ++m) month = month || date.compare(0, 3, kMonths + 3 * m, 3) == 0;
  std::string day = date.substr(4, 2);
  if (!month || !(HasShape(day, "##") || HasShape(day, " #")) || day == "00" || day == " 0" ||
      !HasShape(date.substr(3, 1) + date.substr(6), "  ####")) {
    return "no date: " + text;
  }
  return head + "<date>" + text.substr(head.size() + 11);
}

inline std::string ExpectedUsage() { return UsageHead() + "<date>" + UsageTail(); }

// An installation as the locator recognises it: `folder`/system/airport.epd, not empty.
inline void MakeInstallation(const std::string& folder) {
  testing_files::MakeFolders(folder + "/system");
  testing_files::WriteText(folder + "/system/airport.epd", "EPD!");
}

// The native program copied to `folder`/TESKAR; returns the copy's path.
inline std::string CopyProgram(const char* program, const std::string& folder, const char* name) {
  std::string target = folder + "/" + name;
  testing_files::WriteFile(target, testing_files::ReadFile(program));
  testing_files::Run("chmod +x " + testing_files::ShellQuote(target));
  return target;
}

}  // namespace console_programs

#endif  // TESTS_CONSOLE_CONSOLE_PROGRAMS_H_
