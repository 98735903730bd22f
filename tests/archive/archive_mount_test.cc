// Mounting: which file a path names, what the directory hands out, and the damaged
// archives that must stay unmounted rather than be trusted.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "tests/archive/archive_builder.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using archive_testing::BuildEpd;
using archive_testing::BuildPod;
using archive_testing::Bytes;
using archive_testing::RawEntry;
using testing_files::PutU32;
using testing_files::TempFolder;

// Mounts archives written into a fresh test folder and checks which file a path leads to, what the
// directory hands out, and which damage keeps an archive unmounted. BuildEpd and BuildPod lay out
// the bytes, often from the two entries made here, and PodArchive reads them back from disk. The
// damage cases run from a table: a sound archive is built, a function alters its bytes, and the
// mount must then fail with the recorded reason. The two entries differ in size (5 bytes and 4)
// and in time, so that a mix-up between them shows.
std::vector<RawEntry> TwoEntries() {
  RawEntry a{"DATABASE\\AIRPORT.DBD", Bytes{1, 2, 3, 4, 5}, 1234567};
  RawEntry b{"DATABASE\\AIRPORT.DBT", Bytes{'t', 'e', 'x', 't'}, 7654321};
  return {a, b};
}

// The buffer is filled with 'q' first, so the text returned can come from GetDescription alone.
// Its 256 bytes hold the longest description, 255 characters and a terminator.
std::string Description(const PodArchive& archive) {
  char buffer[256];
  memset(buffer, 'q', sizeof buffer);
  archive.GetDescription(buffer);
  return buffer;
}

TEST(ArchiveMountTest, ExtendedFormIsTriedBeforePlainAndThePathIsUpperCased) {
  TempFolder folder;
  testing_files::MakeFolders("system");
  // The two files carry different descriptions, which is how the checks below tell which of the
  // pair was mounted.
  ASSERT_TRUE(testing_files::WriteFile("system/airport.epd", BuildEpd("extended", TwoEntries())));
  ASSERT_TRUE(testing_files::WriteFile("system/airport.pod", BuildPod("plain", TwoEntries())));

  PodArchive archive(".\\system\\airport.epd");
  ASSERT_TRUE(archive.IsMounted());
  // Path reports the upper-cased name with the extension of the file that was found, while the
  // file on disk keeps its lower-case spelling.
  EXPECT_STREQ(archive.Path(), ".\\SYSTEM\\AIRPORT.EPD");
  EXPECT_EQ(Description(archive), "extended");

  // The extension given does not matter: .pod names the same pair.
  archive.Mount(".\\system\\airport.pod");
  ASSERT_TRUE(archive.IsMounted());
  EXPECT_EQ(Description(archive), "extended");

  // With the extended file gone, the same request falls through to the plain one, and Path changes
  // its extension to match.
  remove("system/airport.epd");
  archive.Mount(".\\system\\airport.epd");
  ASSERT_TRUE(archive.IsMounted());
  EXPECT_STREQ(archive.Path(), ".\\SYSTEM\\AIRPORT.POD");
  EXPECT_EQ(Description(archive), "plain");
}

// An extension counts only behind the last separator. A name without one gets .EPD added; cutting
// system.old\airport at its last dot would instead give SYSTEM.EPD and miss the file.
TEST(ArchiveMountTest, OnlyAnExtensionOfTheLastComponentIsReplaced) {
  TempFolder folder;
  testing_files::MakeFolders("system");
  testing_files::MakeFolders("system.old");
  ASSERT_TRUE(testing_files::WriteFile("system/airport.epd", BuildEpd("no extension", {})));
  ASSERT_TRUE(testing_files::WriteFile("system.old/airport.epd", BuildEpd("dotted folder", {})));

  PodArchive bare(".\\system\\airport");
  ASSERT_TRUE(bare.IsMounted());
  EXPECT_STREQ(bare.Path(), ".\\SYSTEM\\AIRPORT.EPD");
  EXPECT_EQ(Description(bare), "no extension");

  PodArchive dotted("system.old\\airport");
  ASSERT_TRUE(dotted.IsMounted());
  EXPECT_STREQ(dotted.Path(), "SYSTEM.OLD\\AIRPORT.EPD");
  EXPECT_EQ(Description(dotted), "dotted folder");
}

TEST(ArchiveMountTest, MissingArchiveStaysUnmounted) {
  TempFolder folder;
  PodArchive archive(".\\system\\airport.epd");
  EXPECT_FALSE(archive.IsMounted());
  EXPECT_EQ(archive.EntryCount(), 0u);
  // The extended form is tried first, so after a failed search Path is left with the last name
  // tried, the plain one.
  EXPECT_STREQ(archive.Path(), ".\\SYSTEM\\AIRPORT.POD");
  EXPECT_EQ(archive.mountFailure().reason, MountFailure::Reason::kNoSuchFile);
  PodEntry entry;
  EXPECT_FALSE(archive.GetEntry(0, &entry));
  EXPECT_FALSE(archive.ExtractAll());
}

TEST(ArchiveMountTest, DirectoryOfBothLayoutsIsHandedOut) {
  TempFolder folder;
  testing_files::MakeFolders("system");
  Bytes epd = BuildEpd("Airports", TwoEntries());
  PutU32(epd, 264, 0xCAFEF00D);  // reserved: held as read
  ASSERT_TRUE(testing_files::WriteFile("system/airport.epd", epd));
  PodArchive extended(".\\system\\airport.epd");
  ASSERT_TRUE(extended.IsMounted());
  ASSERT_EQ(extended.EntryCount(), 2u);
  EXPECT_EQ(extended.Reserved(), 0xCAFEF00Du);
  EXPECT_EQ(extended.Magic(), EpdMagic);
  EXPECT_EQ(extended.DataChecksumValue(), testing_files::GetU32(epd, 268));

  PodEntry entry;
  ASSERT_TRUE(extended.GetEntry(1, &entry));
  EXPECT_STREQ(entry.Name(), "DATABASE\\AIRPORT.DBT");
  EXPECT_EQ(entry.Size(), 4u);
  // The 272-byte header and two 80-byte directory entries end at 432. The first entry's 5 bytes
  // and the zero byte behind them take 6 more, so the second entry's data starts at 438.
  EXPECT_EQ(entry.Offset(), 272u + 160 + 6);
  EXPECT_EQ(entry.Time(), 7654321);
  EXPECT_EQ(static_cast<uint32_t>(entry.Checksum()), testing_files::GetU32(epd, 272 + 80 + 76));
  // The copy keeps the caller's owner (none); it is not the archive's entry itself.
  EXPECT_EQ(entry.Owner(), nullptr);
  // Two entries have the indexes 0 and 1, so 2 is the first one refused. A refused call leaves the
  // caller's entry as it was, still holding the second name.
  EXPECT_FALSE(extended.GetEntry(2, &entry));
  EXPECT_STREQ(entry.Name(), "DATABASE\\AIRPORT.DBT");

  char name[64];
  memset(name, 'q', sizeof name);
  entry.GetName(name);
  EXPECT_STREQ(name, "DATABASE\\AIRPORT.DBT");
  // The name has 20 characters and its terminator sits at index 20, which makes 21 the first byte
  // left alone.
  EXPECT_EQ(name[21], 'q');  // only the name and its terminator are copied

  ASSERT_TRUE(testing_files::WriteFile("system/navaid.pod", BuildPod("Navaids", TwoEntries())));
  PodArchive plain(".\\system\\navaid.pod");
  ASSERT_TRUE(plain.IsMounted());
  ASSERT_EQ(plain.EntryCount(), 2u);
  EXPECT_EQ(Description(plain), "Navaids");
  ASSERT_TRUE(plain.GetEntry(0, &entry));
  EXPECT_STREQ(entry.Name(), "DATABASE\\AIRPORT.DBD");
  EXPECT_EQ(entry.Size(), 5u);
  // The plain header takes 84 bytes and two 40-byte entries take 80, so the first data byte is at
  // 164.
  EXPECT_EQ(entry.Offset(), 84u + 80);
  // A plain entry is a 32-byte name, a size and an offset, which fills its 40 bytes. The time
  // given to the builder has no place there and reads back as zero.
  EXPECT_EQ(entry.Time(), 0);
  EXPECT_EQ(entry.Owner(), nullptr);
  EXPECT_EQ(plain.Reserved(), 0u);
}

TEST(ArchiveMountTest, EntryWithoutNameLeavesTheBufferAlone) {
  PodEntry entry;
  char name[64];
  memset(name, 'q', sizeof name);
  // Without a name GetName does not even put a terminator at the front, so a caller cannot count
  // on getting an empty string.
  entry.GetName(name);
  EXPECT_EQ(name[0], 'q');
  EXPECT_EQ(entry.Size(), 0u);
  EXPECT_EQ(entry.Offset(), 0u);
  EXPECT_EQ(entry.Time(), 0);
  EXPECT_EQ(entry.Owner(), nullptr);
}

TEST(ArchiveMountTest, DescriptionsUpToTheirFieldsComeBackWhole) {
  TempFolder folder;
  std::string full(255, 'D');
  ASSERT_TRUE(testing_files::WriteFile("full.epd", BuildEpd(full, {})));
  PodArchive extended("full.epd");
  ASSERT_TRUE(extended.IsMounted());
  char buffer[256];
  // The count returned includes the terminator: 255 characters give 256, the whole buffer.
  EXPECT_EQ(extended.GetDescription(buffer), 256u);
  EXPECT_EQ(std::string(buffer), full);

  // 256 characters with no terminator: the field is cut to fit the buffer.
  Bytes unterminated = BuildEpd("", {});
  // The description covers bytes 4 to 259, right up to the count at 260. The count therefore stays
  // zero and the archive remains a sound one without entries.
  memset(&unterminated[4], 'U', 256);
  ASSERT_TRUE(testing_files::WriteFile("unterminated.epd", unterminated));
  PodArchive cut("unterminated.epd");
  ASSERT_TRUE(cut.IsMounted());
  EXPECT_EQ(cut.GetDescription(buffer), 256u);
  EXPECT_EQ(std::string(buffer), std::string(255, 'U'));

  // A plain description fills its 80 bytes without a terminator.
  Bytes plain = BuildPod("", {});
  memset(&plain[4], 'P', 80);
  ASSERT_TRUE(testing_files::WriteFile("plain.pod", plain));
  PodArchive pod("plain.pod");
  ASSERT_TRUE(pod.IsMounted());
  // 80 characters and a terminator make 81. The field has no room for the terminator, so it has to
  // be added on reading.
  EXPECT_EQ(pod.GetDescription(buffer), 81u);
  EXPECT_EQ(std::string(buffer), std::string(80, 'P'));
}

// Each case damages a sound archive of two entries. None may mount, hand out an
// entry or extract anything, and each must say why: the first fault, with the entry
// and the offsets its directory entry gives when the fault is an entry's.
using Reason = MountFailure::Reason;
// Expected when the fault lies in the header or in the directory as a whole, not in one entry.
constexpr uint32_t kNoEntry = MountFailure::kNoEntry;
constexpr int64_t kAny = -1;  // an offset or size the case does not fix

// One row of the damage table. The function gets the bytes of a sound archive and alters them in
// place before they are written; the extended flag picks the builder and the file name.
struct Damage {
  const char* label;
  bool extended;
  void (*apply)(Bytes& b);
  Reason reason;
  uint32_t entry;
  int64_t offset;
  int64_t size;
};

// Several rows sit right at a limit: a header one byte short (271 of 272, 83 of 84), or a second
// directory entry lacking its last byte (79 of 80, 39 of 40).
const Damage kDamages[] = {
    {"extended header cut short", true, [](Bytes& b) { b.resize(271); }, Reason::kHeaderTooShort,
     kNoEntry, kAny, kAny},
    {"extended directory cut short", true, [](Bytes& b) { b.resize(272 + 80 + 79); },
     Reason::kDirectoryTooLarge, kNoEntry, kAny, kAny},
    {"extended count far beyond the file", true,
     [](Bytes& b) { PutU32(b, archive_testing::kEpdCountAt, 0xFFFFFFFF); },
     Reason::kDirectoryTooLarge, kNoEntry, kAny, kAny},
    {"extended count one beyond the file", true,
     [](Bytes& b) {
       // The file is 272 + 160 + 6 + 5 = 443 bytes long. (443 - 272) / 80 gives 2, so the count
       // becomes 3, and a directory of three entries would end at 512.
       PutU32(b, archive_testing::kEpdCountAt, static_cast<uint32_t>((b.size() - 272) / 80 + 1));
     },
     Reason::kDirectoryTooLarge, kNoEntry, kAny, kAny},
    {"extended entry starting beyond the end", true,
     [](Bytes& b) { PutU32(b, archive_testing::EpdEntryAt(1) + 68, 0x7FFFFFF0); },
     Reason::kEntryPastEnd, 1, 0x7FFFFFF0, kAny},
    {"extended entry running one byte past the end", true,
     [](Bytes& b) {
       size_t at = archive_testing::EpdEntryAt(1);
       // The second entry starts at 438 in a file of 443 bytes, so its size becomes 6 and its end
       // 444, one byte too far.
       PutU32(b, at + 64, static_cast<uint32_t>(b.size() - testing_files::GetU32(b, at + 68) + 1));
     },
     Reason::kEntryPastEnd, 1, kAny, kAny},
    {"extended entry whose end wraps 32 bits", true,
     [](Bytes& b) {
       // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32-bit arithmetic would cut to 0x10, well inside
       // the file. The end has to be worked out in a wider type for this entry to be refused.
       PutU32(b, archive_testing::EpdEntryAt(0) + 64, 0xFFFFFFF0);
       PutU32(b, archive_testing::EpdEntryAt(0) + 68, 0x20);
     },
     Reason::kEntryPastEnd, 0, 0x20, 0xFFFFFFF0},
    {"extended name without terminator", true,
     [](Bytes& b) { memset(&b[archive_testing::EpdEntryAt(1)], 'N', 64); },
     Reason::kNameUnterminated, 1, kAny, kAny},
    {"plain header cut short", false, [](Bytes& b) { b.resize(83); }, Reason::kHeaderTooShort,
     kNoEntry, kAny, kAny},
    {"plain directory cut short", false, [](Bytes& b) { b.resize(84 + 40 + 39); },
     Reason::kDirectoryTooLarge, kNoEntry, kAny, kAny},
    {"plain count far beyond the file", false,
     [](Bytes& b) { PutU32(b, archive_testing::kPodCountAt, 0x40000000); },
     Reason::kDirectoryTooLarge, kNoEntry, kAny, kAny},
    {"plain entry running past the end", false,
     [](Bytes& b) { PutU32(b, archive_testing::PodEntryAt(1) + 32, 1000); }, Reason::kEntryPastEnd,
     1, kAny, 1000},
    {"plain name without terminator", false,
     [](Bytes& b) { memset(&b[archive_testing::PodEntryAt(0)], 'N', 32); },
     Reason::kNameUnterminated, 0, kAny, kAny},
};

TEST(ArchiveMountTest, DamagedArchivesAreRefusedWithTheirReason) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.label);
    TempFolder folder;
    Bytes bytes =
        damage.extended ? BuildEpd("damaged", TwoEntries()) : BuildPod("damaged", TwoEntries());
    damage.apply(bytes);
    ASSERT_TRUE(testing_files::WriteFile(damage.extended ? "table.epd" : "table.pod", bytes));
    // The .epd name serves both layouts: in a plain case no such file exists, so the mount goes on
    // to table.pod.
    PodArchive archive("table.epd");
    EXPECT_FALSE(archive.IsMounted());
    EXPECT_EQ(archive.EntryCount(), 0u);
    PodEntry entry;
    EXPECT_FALSE(archive.GetEntry(0, &entry));
    EXPECT_FALSE(archive.ExtractAll());
    EXPECT_FALSE(testing_files::Exists("DATABASE"));

    const MountFailure& failure = archive.mountFailure();
    EXPECT_EQ(failure.reason, damage.reason);
    EXPECT_EQ(failure.entry, damage.entry);
    // The size reported is that of the damaged file, so in the shortened cases it is the cut
    // length.
    EXPECT_EQ(failure.fileSize, static_cast<int64_t>(bytes.size()));
    if (damage.offset != kAny) {
      EXPECT_EQ(static_cast<int64_t>(failure.offset), damage.offset);
    }
    if (damage.size != kAny) {
      EXPECT_EQ(static_cast<int64_t>(failure.size), damage.size);
    }
    if (damage.entry != kNoEntry) {
      // The offsets are the damaged entry's own, as its directory entry holds them.
      const size_t at = damage.extended ? archive_testing::EpdEntryAt(damage.entry) + 64
                                        : archive_testing::PodEntryAt(damage.entry) + 32;
      // The size sits right behind the name, at 64 or 32, and the offset four bytes later. Reading
      // both from the altered bytes checks them even in rows marked kAny.
      EXPECT_EQ(failure.size, testing_files::GetU32(bytes, at));
      EXPECT_EQ(failure.offset, testing_files::GetU32(bytes, at + 4));
    }
  }
}

// The counterpart of the case that runs one byte too far: an end equal to the file size is
// allowed. An extended file of 272 bytes, a header with no directory or data behind it, is sound
// too.
TEST(ArchiveMountTest, EntriesEndingExactlyAtTheEndOfTheFileAreSound) {
  TempFolder folder;
  ASSERT_TRUE(testing_files::WriteFile("table.pod", BuildPod("tight", TwoEntries())));
  PodArchive plain("table.pod");
  EXPECT_TRUE(plain.IsMounted());
  ASSERT_TRUE(testing_files::WriteFile("empty.epd", BuildEpd("", {})));
  PodArchive empty("empty.epd");
  EXPECT_TRUE(empty.IsMounted());
  EXPECT_EQ(empty.EntryCount(), 0u);
}

// A failed mount must not leave the entries, description or state of the archive held before, and
// a later success must clear the recorded failure. One object goes through all three steps.
TEST(ArchiveMountTest, MountingAgainStartsOver) {
  TempFolder folder;
  ASSERT_TRUE(testing_files::WriteFile("a.epd", BuildEpd("first", TwoEntries())));
  PodArchive archive("a.epd");
  ASSERT_EQ(archive.EntryCount(), 2u);
  EXPECT_EQ(archive.mountFailure().reason, MountFailure::Reason::kNone);
  archive.Mount("missing.epd");
  EXPECT_FALSE(archive.IsMounted());
  EXPECT_EQ(archive.EntryCount(), 0u);
  EXPECT_EQ(Description(archive), "");
  EXPECT_EQ(archive.mountFailure().reason, MountFailure::Reason::kNoSuchFile);
  archive.Mount("a.epd");
  EXPECT_TRUE(archive.IsMounted());
  EXPECT_EQ(archive.mountFailure().reason, MountFailure::Reason::kNone);
}

}  // namespace
