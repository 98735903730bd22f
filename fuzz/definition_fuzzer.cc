// Fuzz target: the two readers of ".DBT" table definitions on arbitrary text.
//
// Each input is read by ReadDefinition and by ReadDefinitionForIndex (into a
// definition already holding other data, as the index builders leave it). Both
// results are compared field by field with a literal reader built the way the format
// is described. It makes a formatted scan of the count, reads lines with a
// 254-character limit, matches the field pattern by sscanf and takes the description
// after the last comma.
// Besides crashes and sanitizer reports, any difference is a fault.
//
// Two deliberate limits of the library readers are applied to the literal one as
// well: a count is cut to the 100 slots (a negative one declares none), and a
// description to its 82 characters. Inputs holding a number of ten digits or more
// are not compared: the C library's scan wraps such numbers where the readers
// saturate them.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness/file_guard.h"
#include "fuzz/harness/sandbox.h"
#include "fuzz/harness/tally.h"
#include "navdb/db_definition.h"

using namespace teskar;

namespace {

FILE* StreamOf(std::vector<char>& bytes) {
  if (bytes.empty()) return fopen("/dev/null", "r");
  return fmemopen(bytes.data(), bytes.size(), "r");
}

// A text-mode stream on Windows turns each "\r\n" into "\n".
std::vector<char> TextMode(const uint8_t* data, size_t size) {
  std::vector<char> out;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    out.push_back(static_cast<char>(data[i]));
  }
  return out;
}

bool HasLongNumber(const uint8_t* data, size_t size) {
  int run = 0;
  for (size_t i = 0; i < size; ++i) {
    run = (data[i] >= '0' && data[i] <= '9') ? run + 1 : 0;
    if (run >= 10) return true;
  }
  return false;
}

int FitCount(int count) { return count > kMaxFields ? kMaxFields : (count < 0 ? 0 : count); }

// The literal form of ReadDefinition.
void LiteralRead(FILE* stream, DbDefinition* d) {
  memset(static_cast<void*>(d), 0, sizeof *d);
  int count = 0;
  if (fscanf(stream, "%d ", &count) != 1) return;
  d->count = FitCount(count);
  char line[255];
  for (int i = 0; i < d->count; ++i) {
    if (fgets(line, 255, stream) == nullptr || line[0] == '\0') continue;
    DbField& f = d->fields[i];
    char tag[4] = {0, 0, 0, 0};
    int offset = 0, width = 0;
    char type = 0;
    int matched = sscanf(line, "%c%c%c%c,%d,%d,%c", &tag[0], &tag[1], &tag[2], &tag[3], &offset,
                         &width, &type);
    if (matched >= 5) f.offset = offset;
    if (matched >= 6) f.width = width;
    if (matched >= 7) f.type = type;
    if (const char* comma = strrchr(line, ',')) {
      strncpy(f.description, comma + 1, kMaxDescription);
      f.description[kMaxDescription] = '\0';
      if (char* end = strchr(f.description, '\n')) *end = '\0';
    }
    memcpy(f.tag.text, tag, 4);
  }
}

// The literal form of ReadDefinitionForIndex.
void LiteralReadForIndex(FILE* stream, DbDefinition* d) {
  int count = 0;
  if (fscanf(stream, "%d ", &count) == 1) d->count = FitCount(count);
  char line[255];
  for (int i = 0; i < d->count; ++i) {
    line[0] = '\0';
    if (fgets(line, 255, stream) == nullptr) line[0] = '\0';
    if (line[0] == '\0') break;
    DbField& f = d->fields[i];
    char tag[4] = {0, 0, 0, 0};
    int offset = f.offset, width = f.width;
    char type = f.type;
    char word[255];
    int matched = sscanf(line, "%c%c%c%c,%d,%d,%c,%254s", &tag[0], &tag[1], &tag[2], &tag[3],
                         &offset, &width, &type, word);
    if (matched >= 5) f.offset = offset;
    if (matched >= 6) f.width = width;
    if (matched >= 7) f.type = type;
    if (matched >= 8) {
      strncpy(f.description, word, kMaxDescription);
      f.description[kMaxDescription] = '\0';
    }
    memcpy(f.tag.text, tag, 4);
  }
}

std::string Show(const DbField& f) {
  char text[200];
  snprintf(text, sizeof text, "tag %02x%02x%02x%02x offset %d width %d type %02x desc \"%s\"",
           static_cast<uint8_t>(f.tag.text[0]), static_cast<uint8_t>(f.tag.text[1]),
           static_cast<uint8_t>(f.tag.text[2]), static_cast<uint8_t>(f.tag.text[3]), f.offset,
           f.width, static_cast<uint8_t>(f.type), f.description);
  return text;
}

void Compare(const char* reader, const DbDefinition& got, const DbDefinition& want) {
  if (got.count != want.count) {
    fuzz::Fail(std::string(reader) + ": count " + std::to_string(got.count) + ", literal " +
               std::to_string(want.count));
  }
  for (int i = 0; i < kMaxFields; ++i) {
    const DbField& a = got.fields[i];
    const DbField& b = want.fields[i];
    if (memchr(a.description, 0, sizeof a.description) == nullptr) {
      fuzz::Fail(std::string(reader) + ": description without terminator in slot " +
                 std::to_string(i));
    }
    if (memcmp(a.tag.text, b.tag.text, 5) != 0 || a.offset != b.offset || a.width != b.width ||
        a.type != b.type || strcmp(a.description, b.description) != 0) {
      fuzz::Fail(std::string(reader) + ": slot " + std::to_string(i) + " reads " + Show(a) +
                 ", literal " + Show(b));
    }
  }
}

// Slots as an earlier read may leave them, so that the index reader's "keep what
// the slot held" shows.
void FillEarlier(DbDefinition* d, const uint8_t* data, size_t size) {
  d->count = 7;
  for (int i = 0; i < kMaxFields; ++i) {
    DbField& f = d->fields[i];
    uint8_t seed = size > 0 ? data[i % size] : 0;
    memcpy(f.tag.text, "zzzz", 4);
    f.tag.text[3] = static_cast<char>('a' + seed % 26);
    f.offset = 1000 + i;
    f.width = seed;
    f.type = 'N';
    snprintf(f.description, sizeof f.description, "earlier%d", i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterSandbox();
  std::vector<char> raw(data, data + size);
  std::vector<char> text = TextMode(data, size);
  bool compare = !HasLongNumber(data, size);

  static DbDefinition got, want;
  {
    FILE* a = StreamOf(raw);
    FILE* b = StreamOf(text);
    {
      fuzz::ArmedGuard guard;
      ReadDefinition(a, &got);
    }
    LiteralRead(b, &want);
    fclose(a);
    fclose(b);
    fuzz::Tally(got.count > 0 ? "fields-read" : "no-fields");
    if (compare) Compare("ReadDefinition", got, want);
  }
  {
    FILE* a = StreamOf(raw);
    FILE* b = StreamOf(text);
    FillEarlier(&got, data, size);
    FillEarlier(&want, data, size);
    {
      fuzz::ArmedGuard guard;
      ReadDefinitionForIndex(a, &got);
    }
    LiteralReadForIndex(b, &want);
    fclose(a);
    fclose(b);
    if (compare) Compare("ReadDefinitionForIndex", got, want);
  }
  {
    fuzz::ArmedGuard guard;
    ReadDefinition(nullptr, &got);
    ReadDefinitionForIndex(nullptr, &got);
  }
  fuzz::CheckNothingOutside();
  return 0;
}
