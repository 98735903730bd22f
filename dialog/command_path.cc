// Only the copy is trimmed; a longer tail is cut at the buffer's end before trimming,
// and before its quotes are looked at.

#include "dialog/command_path.h"

#include <cstring>

const char* TrimCommandPath(const char* tail, char (&buffer)[kCommandPathSize]) {
  memset(buffer, 0, sizeof buffer);
  if (tail == nullptr) return nullptr;
  strncpy(buffer, tail, sizeof buffer - 1);
  char* text = buffer;
  while (*text == ' ') ++text;
  char* end = text + strlen(text);
  for (; end > text && end[-1] == ' '; --end) end[-1] = '\0';
  // One quote alone both begins and ends the text, but encloses nothing.
  if (end - text >= 2 && text[0] == '"' && end[-1] == '"') {
    end[-1] = '\0';
    ++text;
  }
  return *text != '\0' ? text : nullptr;
}
