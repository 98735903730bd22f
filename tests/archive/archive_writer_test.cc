// The writer of archives laid out in advance, held against the archives built byte
// by byte (archive_builder.h): entries written in any order, in pieces of any
// length, give the same bytes; what it refuses leaves no file behind.

#include "archive/archive_writer.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/archive/archive_builder.h"
#include "tests/support/test_files.h"

namespace {

using archive_testing::BuildEpd;
using archive_testing::PatternBytes;
using archive_testing::RawEntry;
using teskar::ArchiveWriter;
using teskar::EntryPieces;
using testing_files::Bytes;
using testing_files::TempFolder;

// `bytes` in pieces of `piece` bytes (the last one shorter).
EntryPieces PiecesOf(const Bytes& bytes, size_t piece) {
  // The two lambdas keep `bytes` by reference, so the vector must outlive the pieces returned
  // here; a temporary would leave them dangling.
  EntryPieces pieces;
  // Rounds up so that a rest gets its own piece: 70001 bytes in pieces of 1024 give 71024 / 1024 =
  // 69 pieces, the last of 369 bytes. An empty entry gives 0 pieces.
  pieces.count = (bytes.size() + piece - 1) / piece;
  // The subtraction is unsigned and holds only for k below `count`; a larger k would wrap.
  pieces.length = [&bytes, piece](size_t k) { return std::min(piece, bytes.size() - k * piece); };
  // Besides the piece itself, `fill` hands back the byte just before it, or 0 for the first piece,
  // so a piece can be handled without its neighbour.
  pieces.fill = [&bytes, piece](size_t k, uint8_t* into, uint8_t* before) {
    const size_t at = k * piece;
    std::copy(bytes.begin() + at, bytes.begin() + at + std::min(piece, bytes.size() - at), into);
    *before = at > 0 ? bytes[at - 1] : 0;
    return true;
  };
  return pieces;
}

// Sorted because readdir promises no order. Names with a leading dot, "." and ".." among them, are
// left out, and a folder that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ArchiveWriterTest, EntriesWrittenInAnyOrderAndPieceGiveTheLayoutsBytes) {
  TempFolder folder;
  // Large enough for several pieces in parallel; sizes that cut pieces unevenly.
  const std::vector<RawEntry> sorted = {
      {"DATABASE\\A.DBI", PatternBytes(3 * teskar::kWriterPiece + 17, 1), 0},
      {"DATABASE\\B.DBD", PatternBytes(1, 2), 0},
      {"DATABASE\\C.DBT", {}, 0},
      {"README", PatternBytes(70001, 3), 0},
  };
  // With pieces of kWriterPiece the first entry splits into three full pieces and one of 17 bytes;
  // 4093 puts the cuts off every power of two.
  for (size_t piece : {size_t{1} << 10, teskar::kWriterPiece, size_t{4093}}) {
    ArchiveWriter writer;
    // Given in another order and letter case, with the caller's numbers.
    std::vector<ArchiveWriter::Planned> planned = {
        {"readme", static_cast<uint32_t>(sorted[3].data.size()), 3},
        {"database\\b.dbd", 1, 1},
        {"DATABASE\\A.DBI", static_cast<uint32_t>(sorted[0].data.size()), 0},
        {"Database\\C.dbt", 0, 2},
    };
    ASSERT_TRUE(writer.Begin("arch.EPD", "", "the description", planned));
    ASSERT_EQ(writer.entries().size(), 4u);
    // Written last entry first.
    std::vector<RawEntry> expected = sorted;
    // `w` runs one above the index because an unsigned counter cannot go below 0 to end the loop.
    for (size_t w = writer.entries().size(); w > 0; --w) {
      const teskar::WrittenEntry& entry = writer.entries()[w - 1];
      EXPECT_EQ(entry.name, sorted[w - 1].name);
      // The tag is the caller's number from `planned`, here the position in `sorted`, so it finds
      // the right data wherever the writer placed the entry.
      ASSERT_TRUE(writer.WriteEntry(w - 1, PiecesOf(sorted[entry.tag].data, piece)));
      writer.SetTime(w - 1, 1000 + static_cast<int32_t>(w));
      expected[w - 1].time = 1000 + static_cast<int32_t>(w);
    }
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(testing_files::ReadFile("arch.EPD"), BuildEpd("the description", expected))
        << "pieces of " << piece;
    EXPECT_EQ(FilesIn("."), std::vector<std::string>{"arch.EPD"});
  }
}

TEST(ArchiveWriterTest, RefusalsAndFailuresLeaveNoTemporaryFile) {
  TempFolder folder;
  ASSERT_TRUE(testing_files::WriteText("arch.EPD", "the previous archive"));
  struct Case {
    const char* what;
    std::vector<ArchiveWriter::Planned> planned;
    bool begins;
    int failingPiece;  // -1: none
    bool writeAll;
  };
  // The two sizes in the second case each fit 32 bits, but together make 0x100000F00. In the
  // third, 5000 bytes make pieces 0 to 4 and piece 1 fails.
  const std::vector<Case> cases = {
      {"a name of 64 characters", {{std::string(64, 'N'), 1, 0}}, false, -1, true},
      {"an archive past 4 GiB", {{"A", 0xFFFFFF00u, 0}, {"B", 0x1000u, 1}}, false, -1, true},
      {"a piece that cannot be had", {{"A", 5000, 0}}, true, 1, true},
      {"an entry never written", {{"A", 10, 0}, {"B", 10, 1}}, true, -1, false},
  };
  for (const Case& c : cases) {
    ArchiveWriter writer;
    const bool began = writer.Begin("arch.EPD", "arch.EPD", "", c.planned);
    EXPECT_EQ(began, c.begins) << c.what;
    if (began) {
      bool wrote = true;
      for (size_t w = 0; w < writer.entries().size(); ++w) {
        if (!c.writeAll && w > 0) break;
        Bytes bytes = PatternBytes(writer.entries()[w].size, 7);
        EntryPieces pieces = PiecesOf(bytes, 1000);
        // The original `fill` is copied out first, since the wrapper assigned below replaces it
        // and still has to call it.
        const auto fill = pieces.fill;
        const int failing = c.failingPiece;
        pieces.fill = [fill, failing](size_t k, uint8_t* into, uint8_t* before) {
          return static_cast<int>(k) != failing && fill(k, into, before);
        };
        // WriteEntry stands before `&&` so that a failed entry does not keep later ones from being
        // tried.
        wrote = writer.WriteEntry(w, pieces) && wrote;
      }
      // An entry left out is no failed write: that case still expects true here, and only Commit
      // reports it.
      EXPECT_EQ(wrote, c.failingPiece < 0) << c.what;
      EXPECT_FALSE(writer.Commit()) << c.what;
    }
    // Runs in every case, after a refused Begin as well as after a failed Commit.
    writer.Abandon();
    EXPECT_EQ(FilesIn("."), std::vector<std::string>{"arch.EPD"}) << c.what;
    Bytes previous = testing_files::ReadFile("arch.EPD");
    EXPECT_EQ(std::string(previous.begin(), previous.end()), "the previous archive") << c.what;
  }
}

}  // namespace
