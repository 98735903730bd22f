// The library's one read at a position and its one size probe. A table is written
// and read again through one stream: a read that missed a write still held in the
// stream would find a stale record, and a size probe that moved the stream would
// send the next sequential read elsewhere.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/stream_io.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using testing_files::Bytes;
using testing_files::TempFolder;
using testing_files::WriteFile;

TEST(ReadFileAt, SeesEachWriteOfAnUnbufferedStream) {
  TempFolder folder;
  ASSERT_TRUE(WriteFile("table.dbd", Bytes(16, 'a')));
  platform::FileHandle file("table.dbd", "r+b");
  ASSERT_TRUE(file);
  platform::MakeUnbuffered(file.get());
  ASSERT_TRUE(platform::WriteAt(file.get(), 4, "xyz", 3));
  char read[4] = {};
  ASSERT_EQ(platform::ReadFileAt(file.get(), 3, read, 4), 4u);
  EXPECT_EQ(memcmp(read, "axyz", 4), 0);
  // Past the end, the read is short rather than failed or wrapped.
  EXPECT_EQ(platform::ReadFileAt(file.get(), 14, read, 4), 2u);
  EXPECT_EQ(platform::ReadFileAt(file.get(), 16, read, 4), 0u);
  EXPECT_EQ(platform::ReadFileAt(file.get(), -1, read, 4), 0u);
}

TEST(FileSize, AgreesForPathAndOpenFileAndLeavesThePosition) {
  TempFolder folder;
  ASSERT_TRUE(WriteFile("export.dex", Bytes{'0', '1', '2', '3', '4', '5', '6'}));
  platform::FileHandle file("export.dex", "rb");
  ASSERT_TRUE(file);
  EXPECT_EQ(fgetc(file.get()), '0');
  EXPECT_EQ(platform::FileSize(file.get()), 7);
  EXPECT_EQ(platform::FileSize("export.dex"), 7);
  EXPECT_EQ(fgetc(file.get()), '1');
  EXPECT_EQ(platform::FileSize(static_cast<FILE*>(nullptr)), -1);
  EXPECT_EQ(platform::FileSize("absent.dex"), -1);
}

}  // namespace
