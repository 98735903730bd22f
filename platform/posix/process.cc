// POSIX side of the process services. The simulator runs under Wine here, so the
// registry entry its setup leaves is read from the Wine prefix's machine registry file
// (system.reg), the text form in which Wine keeps HKEY_LOCAL_MACHINE. Only the one
// key's default value is looked for; the file is streamed line by line, since a prefix's
// registry runs to megabytes.

#include "platform/process.h"

#include <sched.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/files.h"

namespace teskar {

namespace platform {
namespace {

const char kAppPathKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zelvane.exe";
// A 32-bit program on a 64-bit prefix sees this key under the redirected view.
const char kAppPathKey32[] =
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zelvane.exe";

std::string RegistryFile() {
  const char* prefix = getenv("WINEPREFIX");
  if (prefix != nullptr && prefix[0] != '\0') return std::string(prefix) + "/system.reg";
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.wine/system.reg";
}

bool SameTextIgnoringCase(const std::string& a, const char* b) {
  size_t n = strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes Wine's escapes from text[start] up to the unescaped `end` character, giving
// UTF-16 code units. The escapes are \a \b \e \f \n \r \t \v, \xH to \xHHHH and octal
// \O to \OOO; a backslash before any other character stands for that character.
// False when `end` is never met.
bool Unescape(const std::string& text, size_t start, char end, std::u16string* out) {
  size_t i = start;
  while (i < text.size()) {
    char c = text[i];
    if (c == end) return true;
    ++i;
    if (c != '\\') {
      out->push_back(static_cast<unsigned char>(c));
      continue;
    }
    if (i >= text.size()) return false;
    c = text[i++];
    switch (c) {
      case 'a':
        out->push_back('\a');
        break;
      case 'b':
        out->push_back('\b');
        break;
      case 'e':
        out->push_back(0x1b);
        break;
      case 'f':
        out->push_back('\f');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'v':
        out->push_back('\v');
        break;
      case 'x': {
        if (i >= text.size() || HexDigit(text[i]) < 0) {
          out->push_back('x');
          break;
        }
        unsigned value = 0;
        for (int k = 0; k < 4 && i < text.size() && HexDigit(text[i]) >= 0; ++k) {
          value = value * 16 + static_cast<unsigned>(HexDigit(text[i++]));
        }
        out->push_back(static_cast<char16_t>(value));
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          unsigned value = static_cast<unsigned>(c - '0');
          for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k) {
            value = value * 8 + static_cast<unsigned>(text[i++] - '0');
          }
          out->push_back(static_cast<char16_t>(value));
        } else {
          out->push_back(static_cast<unsigned char>(c));
        }
        break;
    }
  }
  return false;
}

// The value as a program sees it in bytes. Names on disk are UTF-8 here, so that is the
// form in which a path with letters beyond ASCII still finds its folder.
std::string ToUtf8(const std::u16string& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = '?';  // a lone surrogate has no byte form
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// The key named by a section header line "[name] stamp", or false for other lines.
bool SectionName(const std::string& line, std::string* name) {
  if (line.empty() || line[0] != '[') return false;
  std::u16string units;
  if (!Unescape(line, 1, ']', &units)) return false;
  *name = ToUtf8(units);
  return true;
}

// The default value of a section from its line `@="..."` (or the unexpanded string
// form `@=str(2):"..."`). Other forms (hex, dword) are not text; false for them.
bool DefaultValue(const std::string& line, std::string* value) {
  if (line.compare(0, 2, "@=") != 0) return false;
  size_t pos = 2;
  if (line.compare(pos, 4, "str(") == 0) {
    size_t close = line.find("):", pos);
    if (close == std::string::npos) return false;
    pos = close + 2;
  }
  if (pos >= line.size() || line[pos] != '"') return false;
  std::u16string units;
  if (!Unescape(line, pos + 1, '"', &units)) return false;
  *value = ToUtf8(units);
  return true;
}

bool ReadLine(FILE* file, std::string* line) {
  line->clear();
  int c;
  while ((c = getc(file)) != EOF) {
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return c != EOF || !line->empty();
}

// Collects the default values of the key in its plain and its redirected section;
// a found_ flag stays false when that section or its default value is missing.
void ScanRegistry(FILE* file, bool* found_plain, std::string* plain, bool* found_redirected,
                  std::string* redirected) {
  std::string line;
  std::string name;
  int section = 0;  // 1: the plain key, 2: the redirected one, 0: any other
  while (ReadLine(file, &line)) {
    if (SectionName(line, &name)) {
      section = SameTextIgnoringCase(name, kAppPathKey)     ? 1
                : SameTextIgnoringCase(name, kAppPathKey32) ? 2
                                                            : 0;
      continue;
    }
    if (section == 1 && !*found_plain) {
      *found_plain = DefaultValue(line, plain);
      if (*found_plain) return;  // the plain key is the one asked for; nothing beats it
    } else if (section == 2 && !*found_redirected) {
      *found_redirected = DefaultValue(line, redirected);
    }
  }
}

}  // namespace

bool OwnProgramFile(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return false;
  if (static_cast<uint32_t>(n) >= size) return false;  // would not fit with its terminator
  memcpy(buffer, path.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return true;
}

bool WorkingFolder(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return false;
  return getcwd(buffer, size) != nullptr;
}

unsigned UsableProcessors() {
#if defined(CPU_COUNT)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
#endif
  const unsigned processors = std::thread::hardware_concurrency();
  return processors > 0 ? processors : 1;
}

bool SetWorkingFolder(const char* folder) {
  if (folder == nullptr || folder[0] == '\0') return false;
  return chdir(NativePath(folder).c_str()) == 0;
}

bool ReadAppPathValue(char* buffer, uint32_t size) {
  if (buffer == nullptr) return false;
  FILE* file = fopen(RegistryFile().c_str(), "r");
  if (file == nullptr) return false;
  bool found_plain = false;
  bool found_redirected = false;
  std::string plain;
  std::string redirected;
  ScanRegistry(file, &found_plain, &plain, &found_redirected, &redirected);
  fclose(file);
  if (!found_plain && !found_redirected) return false;
  const std::string& value = found_plain ? plain : redirected;
  // As with the registry's own read: the text and its terminator must fit, else the
  // value counts as unreadable and the caller's buffer keeps what it held.
  if (value.size() + 1 > size) return false;
  memcpy(buffer, value.c_str(), value.size() + 1);
  return true;
}

}  // namespace platform

}  // namespace teskar
