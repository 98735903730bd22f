// Only the copy is trimmed; a longer tail is cut at the buffer's end before trimming.

#include "dialog/command_path.h"

#include <cstring>

const char* TrimCommandPath(const char* tail, char (&buffer)[kCommandPathSize]) {
  memset(buffer, 0, sizeof buffer);
  if (tail == nullptr) return nullptr;
  strncpy(buffer, tail, sizeof buffer - 1);
  char* text = buffer;
  while (*text == ' ') ++text;
  for (char* end = text + strlen(text); end > text && end[-1] == ' '; --end) end[-1] = '\0';
  return *text != '\0' ? text : nullptr;
}
