// An archive's entries as the files they stand for: the names the run and the
// statement take as one file, the entry whose bytes that file holds, and the
// archives they refuse because their entries could not all be unpacked.

#include "import/table_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "tests/support/test_files.h"

namespace {

using teskar::FileOfName;
using teskar::PodArchive;
using teskar::TableEntries;
using testing_files::Bytes;
using testing_files::TempFolder;

// An extended archive whose entries have the names given, one byte each; the
// checksums are not read.
Bytes ArchiveOf(const std::vector<std::string>& names) {
  Bytes b(272 + 80 * names.size(), 0);
  b[0] = 'd', b[1] = 't', b[2] = 'x', b[3] = 'e';
  testing_files::PutU32(b, 260, static_cast<uint32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t at = 272 + 80 * i;
    std::copy(names[i].begin(), names[i].end(), b.begin() + static_cast<long>(at));
    testing_files::PutU32(b, at + 64, 1);
    testing_files::PutU32(b, at + 68, static_cast<uint32_t>(b.size()));
    b.push_back(static_cast<uint8_t>('a' + i));
    b.push_back(0);
  }
  return b;
}

TEST(TableEntries, NamesOfOneFileAreOne) {
  struct Case {
    const char* name;
    const char* file;
  } const cases[] = {
      {"DATABASE\\WAYPOINT.DBD", "DATABASE\\WAYPOINT.DBD"},
      {"database/waypoint.dbd", "DATABASE\\WAYPOINT.DBD"},
      {".\\Database\\.\\Waypoint.Dbd", "DATABASE\\WAYPOINT.DBD"},
      {"README", "README"},
      {".", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileOfName(c.name), c.file) << c.name;
}

TEST(TableEntries, TheLastEntryOfAFileHoldsItsBytesAndUnpackableNamesOnly) {
  TempFolder folder;
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool unpackable;
    int64_t dataEntry;  // of DATABASE\WAYPOINT.DBD
  } const cases[] = {
      {"one of each", {"DATABASE\\WAYPOINT.DBD", "DATABASE\\WAYPOINT.DBT"}, true, 0},
      {"two entries of the data file",
       {"DATABASE\\WAYPOINT.DBD", "README", "database/Waypoint.dbd"},
       true,
       2},
      {"no data file", {"DATABASE\\WAYPOINT.DBT"}, true, -1},
      {"a file that another entry needs as a folder",
       {"DATABASE\\WAYPOINT.DBD", "DATABASE"},
       false,
       0},
      {"the same the other way round, in another case",
       {"database\\waypoint.dbd\\x", "DATABASE\\WAYPOINT.DBD"},
       false,
       1},
      {"a name that leaves the installation", {"..\\WAYPOINT.DBD"}, false, -1},
      {"the installation itself", {".\\."}, false, -1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testing_files::WriteFile("t.epd", ArchiveOf(c.names)));
    PodArchive archive("t.epd");
    ASSERT_TRUE(archive.IsMounted()) << c.what;
    const TableEntries entries(archive);
    EXPECT_EQ(entries.Unpackable(), c.unpackable) << c.what;
    EXPECT_EQ(entries.EntryOf("DATABASE\\WAYPOINT.DBD"), c.dataEntry) << c.what;
    ASSERT_EQ(entries.count(), c.names.size()) << c.what;
    for (uint32_t i = 0; i < entries.count(); ++i) EXPECT_EQ(entries.Name(i), c.names[i]);
  }
}

}  // namespace
