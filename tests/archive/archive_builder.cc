/*
 * Lays out archives in memory as a zero-filled header and directory, then appends each entry's
 * data and fills in its directory fields on the way. An entry's offset is the buffer's length at
 * that moment, so it has to be stored before the data is appended. The extended form's data
 * checksum comes last, since it covers everything behind the directory.
 */
#include "tests/archive/archive_builder.h"

#include <utime.h>

#include <cstring>

#include "tests/support/epd_reader.h"

namespace archive_testing {

using testing_files::PutU32;

namespace {

// Pads with zeros and cuts longer text. Text that fills `width` gets no terminator.
void PutText(Bytes& b, size_t at, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i)
    b[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

Bytes BuildEpd(const std::string& description, const std::vector<RawEntry>& entries) {
  size_t dataStart = 272 + 80 * entries.size();
  Bytes b(dataStart, 0);
  b[0] = 'd';
  b[1] = 't';
  b[2] = 'x';
  b[3] = 'e';
  PutText(b, 4, description, 256);
  PutU32(b, 260, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    size_t at = EpdEntryAt(i);
    PutText(b, at, e.name, 64);
    PutU32(b, at + 64, static_cast<uint32_t>(e.data.size()));
    PutU32(b, at + 68, static_cast<uint32_t>(b.size()));
    PutU32(b, at + 72, static_cast<uint32_t>(e.time));
    PutU32(b, at + 76, testing_files::SlowEntryChecksum(e.data.data(), e.data.size()));
    b.insert(b.end(), e.data.begin(), e.data.end());
    // The zero byte counts towards the next entry's offset and the data checksum, but not towards
    // this entry's size or checksum.
    b.push_back(0);
  }
  PutU32(b, 268, testing_files::SlowDataChecksum(b.data() + dataStart, b.size() - dataStart));
  return b;
}

Bytes BuildPod(const std::string& description, const std::vector<RawEntry>& entries) {
  Bytes b(84 + 40 * entries.size(), 0);
  PutU32(b, 0, static_cast<uint32_t>(entries.size()));
  PutText(b, 4, description, 80);
  for (size_t i = 0; i < entries.size(); ++i) {
    const RawEntry& e = entries[i];
    size_t at = PodEntryAt(i);
    PutText(b, at, e.name, 32);
    PutU32(b, at + 32, static_cast<uint32_t>(e.data.size()));
    PutU32(b, at + 36, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), e.data.begin(), e.data.end());
  }
  return b;
}

// A xorshift generator: equal seeds give equal bytes, and a shorter result is the start of a
// longer one.
Bytes PatternBytes(size_t size, uint32_t seed) {
  Bytes b(size);
  uint32_t x = seed * 2654435761u + 12345;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Zeros and 0xFF bytes, as table files hold them, between spans of random bytes.
    uint32_t kind = (x >> 24) & 7;
    // The kind comes from bits 24 to 26 and the value from the low eight, so about a quarter of
    // the bytes are forced to 0 or 0xFF.
    b[i] = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(x);
  }
  return b;
}

void SetWriteTime(const std::string& path, int32_t seconds) {
  struct utimbuf times;
  times.actime = seconds;
  times.modtime = seconds;
  utime(path.c_str(), &times);
}

}  // namespace archive_testing
