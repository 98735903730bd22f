// The two readers of ".DBT" table definitions. Both parse with the rules of the
// standard formatted scan: a number skips leading white space and takes a sign, a
// "%c" takes any character, and matching stops at the first part that does not fit.
// But they parse by hand, so that an overlong number or description cannot run past
// its field.
// Lines are read as a text-mode stream on Windows gives them: a carriage return right
// before a line feed is dropped, so definitions read the same on every platform.

#include "navdb/db_definition.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace teskar {

namespace {

// Each line is read with a limit of 254 characters, line end included.
constexpr int kLineLimit = 254;

bool IsSpace(int c) { return c != EOF && isspace(static_cast<unsigned char>(c)) != 0; }

int NextChar(FILE* stream) {
  int c = getc(stream);
  if (c == '\r') {
    int next = getc(stream);
    if (next == '\n') return next;
    if (next != EOF) ungetc(next, stream);
  }
  return c;
}

// Reads one line the way fgets does with a buffer of kLineLimit + 1 bytes. Returns
// the number of characters stored; 0 at the end of the file.
int ReadLine(FILE* stream, char* line) {
  int n = 0;
  while (n < kLineLimit) {
    int c = NextChar(stream);
    if (c == EOF) break;
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  return n;
}

int32_t Saturate(long long value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The field count: white space, a sign, digits; then all white space that follows
// (the line end, blank lines, leading blanks of the first field line). False when no
// number is there; like the formatted scan, a character that ends the attempt is put
// back.
bool ReadCount(FILE* stream, int32_t* count) {
  int c = getc(stream);
  while (IsSpace(c)) c = getc(stream);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = getc(stream);
  }
  if (c == EOF || !isdigit(static_cast<unsigned char>(c))) {
    if (c != EOF) ungetc(c, stream);
    return false;
  }
  long long value = 0;
  while (c != EOF && isdigit(static_cast<unsigned char>(c))) {
    if (value <= INT32_MAX) value = value * 10 + (c - '0');
    c = getc(stream);
  }
  while (IsSpace(c)) c = getc(stream);
  if (c != EOF) ungetc(c, stream);
  *count = Saturate(negative ? -value : value);
  return true;
}

// A declared count that the fixed array cannot hold is cut to it; a count below zero
// declares no field.
int32_t FitCount(int32_t count) {
  if (count > kMaxFields) return kMaxFields;
  if (count < 0) return 0;
  return count;
}

// "%d" inside a line: white space, a sign, at least one digit.
bool MatchInt(const char** p, int32_t* value) {
  const char* s = *p;
  while (IsSpace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    ++s;
  }
  if (!isdigit(static_cast<unsigned char>(*s))) return false;
  long long v = 0;
  while (isdigit(static_cast<unsigned char>(*s))) {
    if (v <= INT32_MAX) v = v * 10 + (*s - '0');
    ++s;
  }
  *value = Saturate(negative ? -v : v);
  *p = s;
  return true;
}

bool MatchChar(const char** p, char* c) {
  if (**p == '\0') return false;
  *c = **p;
  ++*p;
  return true;
}

bool MatchLiteral(const char** p, char literal) {
  if (**p != literal) return false;
  ++*p;
  return true;
}

// Matches "%c%c%c%c,%d,%d,%c" (and, when `word` is given, ",%s") against `line`.
// Tag characters not reached stay zero; the other parts are written only when they
// match, so the caller decides what unmatched parts hold.
void MatchFieldLine(const char* line, char tag[4], DbField* field, bool word) {
  const char* p = line;
  for (int j = 0; j < 4; ++j) {
    if (!MatchChar(&p, &tag[j])) return;
  }
  int32_t value = 0;
  if (!MatchLiteral(&p, ',') || !MatchInt(&p, &value)) return;
  field->offset = value;
  if (!MatchLiteral(&p, ',') || !MatchInt(&p, &value)) return;
  field->width = value;
  char type = 0;
  if (!MatchLiteral(&p, ',') || !MatchChar(&p, &type)) return;
  field->type = type;
  if (!word || !MatchLiteral(&p, ',')) return;
  while (IsSpace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0') return;
  int n = 0;
  while (*p != '\0' && !IsSpace(static_cast<unsigned char>(*p))) {
    if (n < kMaxDescription) field->description[n++] = *p;
    ++p;
  }
  field->description[n] = '\0';
}

}  // namespace

void ReadDefinition(FILE* stream, DbDefinition* definition) {
  *definition = DbDefinition();
  if (stream == nullptr) return;
  int32_t count = 0;
  if (!ReadCount(stream, &count)) return;
  definition->count = FitCount(count);
  char line[kLineLimit + 1];
  for (int i = 0; i < definition->count; ++i) {
    if (ReadLine(stream, line) == 0 || line[0] == '\0') continue;
    DbField& field = definition->fields[i];
    char tag[4] = {0, 0, 0, 0};
    MatchFieldLine(line, tag, &field, false);
    // The description is whatever follows the last comma, up to the line end.
    if (const char* comma = strrchr(line, ',')) {
      int n = 0;
      for (const char* s = comma + 1; *s != '\0' && *s != '\n' && n < kMaxDescription; ++s) {
        field.description[n++] = *s;
      }
      field.description[n] = '\0';
    }
    memcpy(field.tag.text, tag, 4);
  }
}

void ReadDefinitionForIndex(FILE* stream, DbDefinition* definition) {
  if (stream == nullptr) return;
  int32_t count = 0;
  if (ReadCount(stream, &count)) definition->count = FitCount(count);
  char line[kLineLimit + 1];
  for (int i = 0; i < definition->count; ++i) {
    line[0] = '\0';
    ReadLine(stream, line);
    if (line[0] == '\0') break;
    DbField& field = definition->fields[i];
    char tag[4] = {0, 0, 0, 0};
    MatchFieldLine(line, tag, &field, true);
    memcpy(field.tag.text, tag, 4);
  }
}

}  // namespace teskar
