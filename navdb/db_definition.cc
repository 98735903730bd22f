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

// The characters of a stream the caller opened.
struct FileChars {
  FILE* file;
  int Get() { return getc(file); }
  void Unget(int c) { ungetc(c, file); }
};

// The characters of a definition where it lies (an archive entry), read in pieces,
// as a text stream of the platform gives them: on Windows, a carriage return before
// a line feed is dropped and a Ctrl+Z ends the text, as for a file opened "rt".
class StoredChars {
 public:
  explicit StoredChars(const TableBytes& bytes) : bytes_(bytes), size_(bytes.Size()) {}
  int Get() {
    if (pushed_ != EOF) {
      const int c = pushed_;
      pushed_ = EOF;
      return c;
    }
    int c = Raw();
#ifdef _WIN32
    if (c == 0x1A) {
      ended_ = true;
      return EOF;
    }
    if (c == '\r') {
      const int next = Raw();
      if (next == '\n') return next;
      if (next != EOF) --at_;
    }
#endif
    return c;
  }
  void Unget(int c) { pushed_ = c; }

 private:
  // The next byte, or EOF at the end.
  int Raw() {
    if (ended_) return EOF;
    if (at_ >= filled_) {
      filled_ = 0;
      at_ = 0;
      const int64_t left = size_ - offset_;
      if (left <= 0) {
        ended_ = true;
        return EOF;
      }
      const size_t wanted =
          left < static_cast<int64_t>(sizeof buffer_) ? static_cast<size_t>(left) : sizeof buffer_;
      filled_ = bytes_.ReadAt(offset_, buffer_, wanted);
      offset_ += static_cast<int64_t>(filled_);
      if (filled_ == 0) {
        ended_ = true;
        return EOF;
      }
    }
    return buffer_[at_++];
  }

  const TableBytes& bytes_;
  int64_t size_;
  int64_t offset_ = 0;  // of the byte after the buffer
  unsigned char buffer_[4096];
  size_t filled_ = 0;
  size_t at_ = 0;
  int pushed_ = EOF;
  bool ended_ = false;
};

bool IsSpace(int c) { return c != EOF && isspace(static_cast<unsigned char>(c)) != 0; }

template <class Stream>
int NextChar(Stream& stream) {
  int c = stream.Get();
  if (c == '\r') {
    int next = stream.Get();
    if (next == '\n') return next;
    if (next != EOF) stream.Unget(next);
  }
  return c;
}

// Reads one line the way fgets does with a buffer of kLineLimit + 1 bytes. Returns
// the number of characters stored; 0 at the end of the file.
template <class Stream>
int ReadLine(Stream& stream, char* line) {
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
template <class Stream>
bool ReadCount(Stream& stream, int32_t* count) {
  int c = stream.Get();
  while (IsSpace(c)) c = stream.Get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = stream.Get();
  }
  if (c == EOF || !isdigit(static_cast<unsigned char>(c))) {
    if (c != EOF) stream.Unget(c);
    return false;
  }
  long long value = 0;
  while (c != EOF && isdigit(static_cast<unsigned char>(c))) {
    if (value <= INT32_MAX) value = value * 10 + (c - '0');
    c = stream.Get();
  }
  while (IsSpace(c)) c = stream.Get();
  if (c != EOF) stream.Unget(c);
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

template <class Stream>
void ReadFields(Stream& stream, DbDefinition* definition) {
  *definition = DbDefinition();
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

template <class Stream>
void ReadFieldsForIndex(Stream& stream, DbDefinition* definition) {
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

}  // namespace

void ReadDefinition(FILE* stream, DbDefinition* definition) {
  *definition = DbDefinition();
  if (stream == nullptr) return;
  FileChars chars{stream};
  ReadFields(chars, definition);
}

void ReadDefinitionForIndex(FILE* stream, DbDefinition* definition) {
  if (stream == nullptr) return;
  FileChars chars{stream};
  ReadFieldsForIndex(chars, definition);
}

void ReadDefinition(const TableBytes& text, DbDefinition* definition) {
  StoredChars chars(text);
  ReadFields(chars, definition);
}

void ReadDefinitionForIndex(const TableBytes& text, DbDefinition* definition) {
  StoredChars chars(text);
  ReadFieldsForIndex(chars, definition);
}

}  // namespace teskar
