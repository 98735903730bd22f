// An independent reader of extended archives for tests: parses the header and the
// directory, checks both checksums and hands out each entry's bytes. It shares no code
// with the library, so a fault in the writer cannot hide behind the same fault here.

#ifndef TESTS_SUPPORT_EPD_READER_H_
#define TESTS_SUPPORT_EPD_READER_H_

#include <map>
#include <string>

#include "tests/support/test_files.h"

namespace testing_files {

struct EpdContents {
  bool ok = false;             // the file parsed and every offset/size fits
  bool checksumsHold = false;  // the data checksum and every entry checksum hold
  std::string description;
  std::vector<std::string> names;        // directory order
  std::map<std::string, Bytes> entries;  // by name
  std::map<std::string, int32_t> times;  // by name
};

EpdContents ReadEpd(const std::string& path);

// The checksums as the format defines them, computed the slow obvious way.
uint32_t SlowEntryChecksum(const uint8_t* data, size_t size);
uint32_t SlowDataChecksum(const uint8_t* data, size_t size);

}  // namespace testing_files

#endif  // TESTS_SUPPORT_EPD_READER_H_
