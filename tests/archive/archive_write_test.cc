// Writing: the exact bytes of a new extended archive, what happens to the caller's
// list, and that a failed write leaves the previous archive exactly as it was.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "foundation/dstring_list.h"
#include "tests/archive/archive_builder.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/unpack.h"

using namespace teskar;

namespace {

using archive_testing::BuildEpd;
using archive_testing::BuildPod;
using archive_testing::Bytes;
using archive_testing::PatternBytes;
using archive_testing::RawEntry;
using archive_testing::SetWriteTime;
using testing_files::Exists;
using testing_files::ReadFile;
using testing_files::TempFolder;

// Writes extended archives with WriteEpd into a fresh test folder and compares them with bytes
// built independently, or with what a separate reader finds in them. The names come in through a
// DStringList, which the write also changes: it upper-cases and sorts them and drops those with
// nothing on disk. The contents are read from the working folder, so the files have to be in place
// before the call. Folder listings show what a write leaves behind, above all after a failure.
// Texts copies a list for comparison; its positions run from 1 to Count, not from 0.
std::vector<std::string> Texts(DStringList& list) {
  std::vector<std::string> texts;
  for (uint16_t p = 1; p <= list.Count(); ++p) texts.push_back(list.At(p)->CStr());
  return texts;
}

// Gives the names as the disk spells them, so airport.epd and airport.EPD count as two. A folder
// that cannot be opened gives an empty set, the same as an empty folder.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

// The strings are made with new and not deleted here, so the list passed in has to own its
// entries. A borrowing list, as made with DStringList(true), would leak them.
void Fill(DStringList* list, const std::vector<std::string>& names) {
  for (const std::string& name : names) list->Append(new DString(name.c_str()));
}

TEST(ArchiveWriteTest, WrittenBytesAreExactlyTheLayout) {
  TempFolder folder;
  testing_files::MakeFolders("database");
  std::vector<RawEntry> expected = {
      {"DATABASE\\AIRPORT.DBD", PatternBytes(9000, 1), 1000000001},
      {"DATABASE\\AIRPORT.DBT", PatternBytes(4096, 2), 1000000002},
      {"DATABASE\\EMPTY.DBI", {}, 1000000003},
  };
  ASSERT_TRUE(testing_files::WriteFile("database/airport.dbd", expected[0].data));
  ASSERT_TRUE(testing_files::WriteFile("database/airport.dbt", expected[1].data));
  ASSERT_TRUE(testing_files::WriteFile("database/empty.dbi", expected[2].data));
  SetWriteTime("database/airport.dbd", 1000000001);
  SetWriteTime("database/airport.dbt", 1000000002);
  SetWriteTime("database/empty.dbi", 1000000003);

  DStringList names;
  // The names arrive in reverse order and mixed case, while the expected entries are sorted and
  // upper-cased. Equal bytes therefore prove the sorting, the names, the times and both checksums
  // at once.
  Fill(&names, {"database\\empty.dbi", "database\\airport.dbt", "Database\\Airport.dbd"});
  PodArchive archive;
  ASSERT_TRUE(archive.WriteEpd(".\\airport.epd", "Airport table", &names));
  // Writing changes only the extension to upper case and leaves the rest of the path as given.
  // Mounting differs in that it upper-cases the whole path.
  EXPECT_EQ(ReadFile("airport.EPD"), BuildEpd("Airport table", expected));
  EXPECT_STREQ(archive.Path(), ".\\airport.EPD");
  EXPECT_FALSE(Exists("airport.EPD.TMP~"));
}

// Names without a file are no error: both are dropped, and the write succeeds with nothing to
// pack. What remains is the 272-byte header, with a data checksum of zero.
TEST(ArchiveWriteTest, EmptyArchiveIsItsHeaderAlone) {
  TempFolder folder;
  DStringList names;
  Fill(&names, {"missing.one", "missing.two"});
  PodArchive archive;
  ASSERT_TRUE(archive.WriteEpd("empty.epd", "nothing here", &names));
  EXPECT_EQ(names.Count(), 0);
  Bytes bytes = ReadFile("empty.EPD");
  ASSERT_EQ(bytes.size(), 272u);
  EXPECT_EQ(bytes, BuildEpd("nothing here", {}));
  EXPECT_EQ(testing_files::GetU32(bytes, 268), 0u);
}

TEST(ArchiveWriteTest, NamesAreUpperCasedSortedAndMissingOnesLeaveTheList) {
  TempFolder folder;
  testing_files::MakeFolders("sub");
  // Unsigned byte order: 'Z' < '_' < 0xE9. A signed comparison would put 0xE9 first.
  for (const char* file : {"b.txt", "A.TXT", "z1", "_x", "\xE9t.dat", "sub/c.bin"}) {
    // The content carries the file's own name, so an entry packed under the wrong name would show.
    ASSERT_TRUE(testing_files::WriteText(file, std::string("content of ") + file));
  }
  DStringList names;
  Fill(&names,
       {"b.txt", "missing.dat", "\xE9t.dat", "_x", "A.TXT", "sub\\c.bin", "z1", "sub\\gone.bin"});
  PodArchive archive;
  // The path asks for .pod, yet the result is list.EPD, since the writer produces the extended
  // form only.
  ASSERT_TRUE(archive.WriteEpd("list.pod", "", &names));
  // Eight names went in and six remain; missing.dat and sub\gone.bin had no file. The byte 0xE9 is
  // not changed by the upper-casing, only the letters behind it are.
  std::vector<std::string> sorted = {"A.TXT", "B.TXT", "SUB\\C.BIN", "Z1", "_X", "\xE9T.DAT"};
  EXPECT_EQ(Texts(names), sorted);

  testing_files::EpdContents written = testing_files::ReadEpd("list.EPD");
  ASSERT_TRUE(written.ok);
  EXPECT_TRUE(written.checksumsHold);
  EXPECT_EQ(written.names, sorted);
  std::string content = "content of sub/c.bin";
  EXPECT_EQ(written.entries["SUB\\C.BIN"], Bytes(content.begin(), content.end()));
  // The list the caller sorted keeps its own filter.
  EXPECT_EQ(names.GetFilter(), nullptr);
}

TEST(ArchiveWriteTest, ABorrowingListLosesItsMissingNamesWithoutDeletingThem) {
  TempFolder folder;
  ASSERT_TRUE(testing_files::WriteText("here.txt", "x"));
  DString here("here.txt");
  DString gone("gone.txt");
  // The argument true makes the list borrow its strings. Both live on the stack, so deleting one
  // on removal would be an error, and they are declared first so that they outlive the list.
  DStringList names(true);
  names.Append(&gone);
  names.Append(&here);
  PodArchive archive;
  ASSERT_TRUE(archive.WriteEpd("b.epd", "", &names));
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names.At(1), &here);
  EXPECT_STREQ(gone.CStr(), "GONE.TXT");  // still alive, upper-cased in place
}

TEST(ArchiveWriteTest, PlainArchiveGetsAnExtendedOneBesideIt) {
  TempFolder folder;
  testing_files::MakeFolders("system");
  testing_files::MakeFolders("database");
  Bytes pod = BuildPod("Navaids", {{"DATABASE\\NAVAID.DBD", Bytes{1, 2, 3}}});
  ASSERT_TRUE(testing_files::WriteFile("system/navaid.pod", pod));
  // The file on disk has one byte more than the entry in the plain archive, so the checks can tell
  // that the new archive was packed from the file.
  ASSERT_TRUE(testing_files::WriteFile("database/navaid.dbd", Bytes{1, 2, 3, 4}));

  PodArchive source(".\\system\\navaid.epd");
  ASSERT_TRUE(source.IsMounted());
  ASSERT_STREQ(source.Path(), ".\\SYSTEM\\NAVAID.POD");

  // Either spelling of the plain extension has to turn into .EPD; a case-sensitive comparison
  // would miss the second. That pass also writes over the archive left by the first.
  for (const char* path : {".\\system\\navaid.pod", ".\\system\\navaid.PoD"}) {
    SCOPED_TRACE(path);
    DStringList names;
    Fill(&names, {"DATABASE\\NAVAID.DBD"});
    PodArchive rebuilt;
    ASSERT_TRUE(rebuilt.WriteEpd(path, "Navaids", &names));
    EXPECT_EQ(ReadFile("system/navaid.pod"), pod);
    testing_files::EpdContents written = testing_files::ReadEpd("system/navaid.EPD");
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.entries["DATABASE\\NAVAID.DBD"], (Bytes{1, 2, 3, 4}));
  }
  // Once both files exist, asking for the plain name mounts the extended one, because that form is
  // tried first.
  PodArchive again(".\\system\\navaid.pod");
  EXPECT_STREQ(again.Path(), ".\\SYSTEM\\NAVAID.EPD");
}

TEST(ArchiveWriteTest, DescriptionKeepsAtMost255Characters) {
  TempFolder folder;
  std::string full(255, 'x');
  // The letters run from A to Z over and over, so a shifted or reordered text would differ, which
  // a row of equal characters would hide.
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>('A' + i % 26);
  struct Case {
    const char* label;
    std::string given;
    std::string kept;
  } cases[] = {
      {"all 255", full, full},
      {"cut to 255", full + "OVERFLOW", full},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DStringList names;
    PodArchive archive;
    ASSERT_TRUE(archive.WriteEpd("d.epd", c.given.c_str(), &names));
    Bytes bytes = ReadFile("d.EPD");
    EXPECT_EQ(bytes, BuildEpd(c.kept, {}));
    PodArchive mounted("d.epd");
    char buffer[256];
    // The terminator is counted: 256 for the two long cases, the second cut down from 263
    // characters, and 1 for the empty one.
    EXPECT_EQ(mounted.GetDescription(buffer), c.kept.size() + 1);
    EXPECT_EQ(std::string(buffer), c.kept);
  }
}

// The run's code path: mount, collect names, extract, pack again from the same list.
TEST(ArchiveWriteTest, ExtractedArchivePacksBackToTheSameEntries) {
  TempFolder folder;
  testing_files::MakeFolders("system");
  // The fixed seed gives the same contents on each run, so a failure can be repeated.
  std::mt19937 random(4711);
  std::vector<RawEntry> entries;
  // The sizes include zero, one, both neighbours of 4096, and values beyond 8192 and 65536, where
  // a copy made in blocks would go wrong at its edges.
  for (size_t size : {0, 1, 4095, 4096, 4097, 8192, 65537, 100000}) {
    char name[32];
    // Padding the size to six digits makes the order by name the same as the order by size:
    // F000001 comes before F004095. The 20 characters fit the 32-byte buffer.
    snprintf(name, sizeof name, "DATABASE\\F%06zu.DBD", size);
    entries.push_back({name, PatternBytes(size, static_cast<uint32_t>(random())), 0});
  }
  ASSERT_TRUE(testing_files::WriteFile("system/airport.epd", BuildEpd("round trip", entries)));

  DStringList names;
  char description[256];
  ASSERT_TRUE(testing_files::Unpack(".\\system\\airport.epd", &names, description));
  PodArchive rebuilt;
  ASSERT_TRUE(rebuilt.WriteEpd(".\\system\\airport.epd", description, &names));
  EXPECT_EQ(names.Count(), entries.size());

  testing_files::EpdContents written = testing_files::ReadEpd("system/airport.epd");
  ASSERT_TRUE(written.ok);
  EXPECT_TRUE(written.checksumsHold);
  EXPECT_EQ(written.description, "round trip");
  ASSERT_EQ(written.names.size(), entries.size());
  // Entries are compared by name and content; the write times are not part of this check.
  for (const RawEntry& e : entries) EXPECT_EQ(written.entries[e.name], e.data) << e.name;

  PodArchive mounted(".\\system\\airport.epd");
  ASSERT_TRUE(mounted.IsMounted());
  ASSERT_EQ(mounted.EntryCount(), entries.size());
  EXPECT_EQ(mounted.DataChecksumValue(),
            testing_files::GetU32(ReadFile("system/airport.epd"), 268));
}

// The previous archive must come through every failed write byte for byte, and no
// temporary file may stay behind.
TEST(ArchiveWriteTest, FailedWriteLeavesThePreviousArchive) {
  // One way for a write to fail. The function runs inside the new test folder, after the previous
  // archive is in place, and sets up the obstacle.
  struct Case {
    const char* label;
    void (*arrange)();
    const char* path;
    std::set<std::string> systemFolder;  // what the system folder holds afterwards
  } cases[] = {
      {"target folder missing", [] {}, ".\\nowhere\\airport.epd", {"airport.epd"}},
      {"listed name too long for its field",
       [] { testing_files::WriteText(std::string(64, 'n'), "long"); },
       ".\\system\\airport.epd",
       {"airport.epd"}},
      {"listed name is a folder, which cannot be read",
       [] { testing_files::MakeFolders(std::string(20, 'n')); },
       ".\\system\\airport.epd",
       {"airport.epd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    testing_files::MakeFolders("system");
    testing_files::MakeFolders("database");
    Bytes previous = BuildEpd("previous", {{"DATABASE\\A.DBD", Bytes{9, 9, 9}}});
    ASSERT_TRUE(testing_files::WriteFile("system/airport.epd", previous));
    ASSERT_TRUE(testing_files::WriteFile("database/a.dbd", PatternBytes(5000, 1)));
    c.arrange();
    DStringList names;
    // Left missing, these two would just be dropped; the cases put something there.
    Fill(&names, {"DATABASE\\A.DBD", std::string(64, 'n'), std::string(20, 'n')});
    PodArchive archive;
    EXPECT_FALSE(archive.WriteEpd(c.path, "new", &names));
    EXPECT_EQ(ReadFile("system/airport.epd"), previous);
    // No temporary file stays, and no second archive under another spelling.
    EXPECT_EQ(Listing("system"), c.systemFolder);
    // The writer must not make a missing target folder on its own.
    EXPECT_FALSE(Exists("nowhere"));
  }
}

TEST(ArchiveWriteTest, FolderStandingAtTheTargetIsReportedAndTheTemporaryFileRemoved) {
  TempFolder folder;
  // The folder at the target holds another one, so a file cannot simply take its place, and even
  // removing it as an empty folder would fail.
  testing_files::MakeFolders("system/airport.epd/inside");
  ASSERT_TRUE(testing_files::WriteText("a.dbd", "data"));
  DStringList names;
  Fill(&names, {"a.dbd"});
  PodArchive archive;
  EXPECT_FALSE(archive.WriteEpd(".\\system\\airport.epd", "", &names));
  EXPECT_TRUE(Exists("system/airport.epd/inside"));
  // Exactly one name may remain: neither a temporary file nor a second archive spelled
  // airport.EPD.
  EXPECT_EQ(Listing("system"), std::set<std::string>{"airport.epd"});
}

TEST(ArchiveWriteTest, NamesPlantedAtTemporaryNamesAreNeitherFollowedNorRemoved) {
  TempFolder folder;
  testing_files::MakeFolders("system");
  // This file lies outside the system folder, and the links below point to it. Opening one of them
  // for writing would replace its text.
  ASSERT_TRUE(testing_files::WriteText("victim", "outside"));
  // Links at the temporary names an earlier version used, in several letter cases,
  // and a file at a name of the new form.
  const std::string victim = folder.path() + "/victim";
  for (const char* name :
       {"system/airport.EPD.TMP~", "system/AIRPORT.EPD.TMP~", "system/Airport.epd.tmp~"}) {
    ASSERT_EQ(symlink(victim.c_str(), name), 0);
  }
  ASSERT_TRUE(testing_files::WriteText("system/AIRPORT.EPD-aaaaaa.TMP~", "planted"));
  ASSERT_TRUE(testing_files::WriteText("a.dbd", "data"));
  DStringList names;
  Fill(&names, {"a.dbd"});
  PodArchive archive;
  ASSERT_TRUE(archive.WriteEpd(".\\system\\airport.epd", "", &names));
  EXPECT_EQ(ReadFile("victim"), (Bytes{'o', 'u', 't', 's', 'i', 'd', 'e'}));
  // The planted links and the planted file are all still there, and the finished archive is the
  // one new name.
  EXPECT_EQ(Listing("system"),
            (std::set<std::string>{"airport.EPD", "AIRPORT.EPD-aaaaaa.TMP~", "AIRPORT.EPD.TMP~",
                                   "Airport.epd.tmp~", "airport.EPD.TMP~"}));
  struct stat st;
  // lstat looks at the name itself where stat would follow a link, so this proves that the archive
  // is a regular file.
  ASSERT_EQ(lstat("system/airport.EPD", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  testing_files::EpdContents written = testing_files::ReadEpd("system/airport.EPD");
  ASSERT_TRUE(written.ok);
  EXPECT_EQ(written.names, std::vector<std::string>{"A.DBD"});
}

// The form is .EPD, a dash, six letters or digits and .TMP~, with the fixed parts in either case.
// The refused names each break one part: no dash and six, five characters, seven, another
// extension, a dot among the six, no tilde.
TEST(ArchiveWriteTest, TemporaryNamesAreRecognisedByTheirFormOnly) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {{"AIRPORT.EPD-x7Qa2B.TMP~", true},   {"waypoint.epd-000000.tmp~", true},
               {"AIRPORT.EPD.TMP~", false},         {"AIRPORT.EPD-x7Qa2.TMP~", false},
               {"AIRPORT.EPD-x7Qa2Bc.TMP~", false}, {"AIRPORT.DBD-x7Qa2B.TMP~", false},
               {"AIRPORT.EPD-x7Q.2B.TMP~", false},  {"AIRPORT.EPD-x7Qa2B.TMP", false}};
  for (const Case& c : cases) EXPECT_EQ(IsTemporaryArchiveName(c.name), c.temporary) << c.name;
}

TEST(ArchiveWriteTest, RandomArchivesReadBackThroughTheIndependentReader) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TempFolder folder;
    std::mt19937 random(seed);
    DStringList names;
    std::map<std::string, Bytes> files;
    // Between 0 and 11 names are drawn, so an archive without entries can come up as well.
    size_t count = random() % 12;
    for (size_t i = 0; i < count; ++i) {
      std::string name = "F" + std::to_string(random() % 1000) + ".BIN";
      Bytes data = PatternBytes(random() % 30000, static_cast<uint32_t>(random()));
      // A number can be drawn twice. The repeat is skipped before the file is written, so the
      // first content stays and the list holds each name once.
      if (files.count(name) != 0) continue;
      files[name] = data;
      ASSERT_TRUE(testing_files::WriteFile(name, data));
      names.Append(new DString(name.c_str()));
    }
    PodArchive archive;
    ASSERT_TRUE(archive.WriteEpd("r.epd", "random", &names));
    testing_files::EpdContents written = testing_files::ReadEpd("r.EPD");
    ASSERT_TRUE(written.ok);
    EXPECT_TRUE(written.checksumsHold);
    // The names are made in upper case and without folders, so the reader's map can be compared
    // directly with the files written.
    EXPECT_EQ(written.entries, files);
  }
}

}  // namespace
