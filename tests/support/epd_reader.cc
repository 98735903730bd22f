/*
 * Loads a whole archive into memory and cuts it up along its directory: a 272-byte header, one
 * 80-byte row for each entry, then the data. Layout and checksums are judged apart. A row that
 * points past the end stops the reading with `ok` false, while a wrong sum only clears
 * `checksumsHold`, so a test can still look at the entries of a damaged archive.
 */
#include "tests/support/epd_reader.h"

#include <cstring>

namespace testing_files {

// The position divided by the previous byte plus one makes the sum depend on order: bytes 0, 5
// give 0 + (5 + 1/1) = 6, but 5, 0 give 5 + (0 + 1/6) = 5.
uint32_t SlowEntryChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0, prev = 0;
  for (size_t i = 0; i < size; ++i) {
    sum += data[i] + static_cast<uint32_t>(i / (prev + 1));
    prev = data[i];
  }
  return sum;
}

uint32_t SlowDataChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0, prev = 0;
  for (size_t i = 0; i < size; ++i) {
    // Here the byte is added as a signed value, so 0xFF takes 1 off the sum, modulo 2^32. `prev`
    // still holds it as 255, which makes the next divisor 256.
    sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data[i])));
    sum += static_cast<uint32_t>(i / (prev + 1));
    prev = data[i];
  }
  return sum;
}

EpdContents ReadEpd(const std::string& path) {
  EpdContents c;
  bool read = false;
  Bytes b = ReadFile(path, &read);
  if (!read || b.size() < 272 || memcmp(b.data(), "dtxe", 4) != 0) return c;
  c.description = std::string(reinterpret_cast<const char*>(&b[4]),
                              strnlen(reinterpret_cast<const char*>(&b[4]), 256));
  uint32_t count = GetU32(b, 260);
  uint32_t dataChecksum = GetU32(b, 268);
  size_t dataStart = 272 + size_t{count} * 80;
  if (dataStart > b.size()) return c;
  bool sums = SlowDataChecksum(b.data() + dataStart, b.size() - dataStart) == dataChecksum;
  for (uint32_t i = 0; i < count; ++i) {
    size_t e = 272 + size_t{i} * 80;
    std::string name(reinterpret_cast<const char*>(&b[e]),
                     strnlen(reinterpret_cast<const char*>(&b[e]), 64));
    uint32_t size = GetU32(b, e + 64);
    uint32_t offset = GetU32(b, e + 68);
    // The sum is done in size_t, since two large 32-bit values could wrap round and pass the
    // check. Entries already read stay in the result, with `ok` false.
    if (size_t{offset} + size > b.size()) return c;
    Bytes data(b.begin() + offset, b.begin() + offset + size);
    if (SlowEntryChecksum(data.data(), data.size()) != GetU32(b, e + 76)) sums = false;
    c.names.push_back(name);
    c.entries[name] = data;
    c.times[name] = static_cast<int32_t>(GetU32(b, e + 72));
  }
  c.ok = true;
  c.checksumsHold = sums;
  return c;
}

}  // namespace testing_files
