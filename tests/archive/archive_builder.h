// Archives built byte by byte from the layouts, for the tests of the archive object.
// Nothing here uses the library's encoders or checksums, so a fault in them cannot
// hide behind the same fault in the expected bytes.

#ifndef TESTS_ARCHIVE_ARCHIVE_BUILDER_H_
#define TESTS_ARCHIVE_ARCHIVE_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace archive_testing {

using testing_files::Bytes;

struct RawEntry {
  std::string name;  // as stored in the name field
  Bytes data;
  int32_t time = 0;
};

// An extended archive as the writer lays it out: entries one after another behind
// the directory, each followed by a zero byte, with both checksums.
Bytes BuildEpd(const std::string& description, const std::vector<RawEntry>& entries);

// A plain archive: 84-byte header, 40-byte entries, the bytes behind the directory.
Bytes BuildPod(const std::string& description, const std::vector<RawEntry>& entries);

// Offsets of the fields that the damage cases alter.
constexpr size_t kEpdCountAt = 260;
constexpr size_t kPodCountAt = 0;
inline size_t EpdEntryAt(size_t i) { return 272 + 80 * i; }
inline size_t PodEntryAt(size_t i) { return 84 + 40 * i; }

// Deterministic bytes of any length, different per seed.
Bytes PatternBytes(size_t size, uint32_t seed);

// Sets a file's last-write time (native path).
void SetWriteTime(const std::string& path, int32_t seconds);

}  // namespace archive_testing

#endif  // TESTS_ARCHIVE_ARCHIVE_BUILDER_H_
