// The library's one read at a position and its one size probe. A table is written
// and read again through one stream: a read that missed a write still held in the
// stream would find a stale record, and a size probe that moved the stream would
// send the next sequential read elsewhere.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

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

// The read may touch the buffer's pages before the system fills it: a short read
// must still leave every byte past what it read as it was, wherever the buffer
// starts within a page and however many pages it spans.
TEST(ReadFileAt, ShortReadLeavesTheBytesPastItAsTheyWere) {
  TempFolder folder;
  Bytes content(10000);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(WriteFile("table.dbd", content));
  platform::FileHandle file("table.dbd", "rb");
  ASSERT_TRUE(file);
  struct Case {
    size_t start;    // where the read's buffer starts within a page-aligned block
    int64_t offset;  // where in the file it reads
    size_t size;     // how much it asks for
  };
  const Case cases[] = {{0, 0, 12000}, {1, 5000, 9000}, {4095, 9999, 8193}, {100, 10000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    std::vector<uint8_t> block(5 * 4096, 0x5A);
    uint8_t* aligned = block.data() + (4096 - reinterpret_cast<uintptr_t>(block.data()) % 4096);
    uint8_t* into = aligned + c.start;
    const size_t expected = static_cast<size_t>(10000 - c.offset);
    ASSERT_EQ(platform::ReadFileAt(file.get(), c.offset, into, c.size), expected);
    EXPECT_EQ(memcmp(into, content.data() + c.offset, expected), 0);
    for (uint8_t* at = block.data(); at < block.data() + block.size(); ++at) {
      if (at >= into && at < into + expected) continue;
      ASSERT_EQ(*at, 0x5A) << "byte " << (at - into) << " of the buffer";
    }
  }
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
