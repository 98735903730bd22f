// The file probe behind the installation test and the run's size check. It must tell
// an empty file (0) from a missing or unopenable one (-1). It joins folder and name
// only when the name is a bare file name.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_probe.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using testing_files::Bytes;
using testing_files::MakeFolders;
using testing_files::TempFolder;
using testing_files::WriteFile;

TEST(ProbeFileSize, TellsSizesEmptyFilesAndMissingOnes) {
  TempFolder folder;
  MakeFolders("system");
  MakeFolders("data");
  MakeFolders("system/data");
  ASSERT_TRUE(WriteFile("system/airport.epd", Bytes(5, 1)));
  ASSERT_TRUE(WriteFile("system/empty.epd", Bytes()));
  ASSERT_TRUE(WriteFile("data/x.dex", Bytes(7, 2)));
  ASSERT_TRUE(WriteFile("system/data/x.dex", Bytes(11, 3)));  // must not be the one probed
  ASSERT_TRUE(WriteFile("top.dex", Bytes(3, 4)));
  ASSERT_EQ(symlink("nowhere", "system/dangling.epd"), 0);
  const std::string long_name(1100, 'n');
  struct Case {
    const char* name;
    const char* folder;
    const char* file;
    int32_t size;
  } cases[] = {
      {"folder and name joined", "system", "airport.epd", 5},
      {"letter case ignored", "SYSTEM", "AIRPORT.EPD", 5},
      {"empty file is not missing", "system", "empty.epd", 0},
      {"missing file", "system", "absent.epd", -1},
      {"missing folder", "nosuch", "airport.epd", -1},
      {"name with backslash ignores folder", "system", "data\\x.dex", 7},
      {"null folder takes name alone", nullptr, "top.dex", 3},
      {"empty folder takes name alone", "", "top.dex", 3},
      {"name alone is not searched for in the folder", "", "airport.epd", -1},
      {"entry that cannot be opened", "system", "dangling.epd", -1},
      {"path longer than any joined path", "system", long_name.c_str(), -1},
      {"name longer than any path", nullptr, long_name.c_str(), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProbeFileSize(c.folder, c.file), c.size) << c.name;
  }
}

}  // namespace
