// Trimming works on the copy only; the argument vector is left as the system gave it.

#include "console/export_argument.h"

#include <cstring>

const char* TrimExportArgument(const char* argument, char (&buffer)[kExportArgumentSize]) {
  memset(buffer, 0, sizeof buffer);
  if (argument == nullptr) return nullptr;
  strncpy(buffer, argument, sizeof buffer - 1);
  char* text = buffer;
  while (*text == ' ') ++text;
  if (*text == '\0') return nullptr;
  for (char* end = text + strlen(text); end > text && end[-1] == ' '; --end) end[-1] = '\0';
  return *text != '\0' ? text : nullptr;
}
