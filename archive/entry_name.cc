/*
 * Checks a name purely as text, one component at a time, and refuses it at the first fault; the
 * file system is not asked.
 */
#include "archive/entry_name.h"

#include <cstddef>
#include <cstring>

namespace teskar {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool EntryNameStaysBelow(const char* name) {
  if (name == nullptr || name[0] == '\0' || IsSeparator(name[0])) return false;
  if (strchr(name, ':') != nullptr) return false;
  const char* component = name;
  while (true) {
    const char* end = component;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    size_t length = static_cast<size_t>(end - component);
    if (length == 0) return false;
    bool dotsAndBlanks = true;
    for (const char* c = component; c != end; ++c) {
      if (*c != '.' && *c != ' ') dotsAndBlanks = false;
    }
    // "a/./b" passes, while "a/../b" and "a/. /b" fail. A trailing separator leaves an empty last
    // component, which is refused above.
    if (dotsAndBlanks && !(length == 1 && component[0] == '.')) return false;
    if (*end == '\0') return true;
    component = end + 1;
  }
}

}  // namespace teskar
