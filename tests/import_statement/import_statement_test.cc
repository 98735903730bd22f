// The import statement against an oracle of its own: the table's procedure replayed
// record by record (import_replay.h), written apart from the import's merge. On
// randomized tables and exports (a fixed seed) with keys that collide byte for byte,
// as text only, repeat within the export, and tables out of order, every record's
// outcome and the record it replaces must be the replay's, and the import itself,
// run on the same files, must leave the table the replay gives. The run's refusals
// come out with the run's texts, and nothing is written into the installation.

#include "import/import_statement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "foundation/dstring.h"
#include "foundation/dstring_list.h"
#include "navdb/dex_importer.h"
#include "tests/import_statement/import_replay.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using testing_files::Bytes;
using testing_files::PutU32;
using testing_files::ReadFile;
using testing_files::TempFolder;
using testing_files::WriteFile;

constexpr int32_t kRecordSize = 8;

Bytes DataFile(const std::vector<Bytes>& records) {
  Bytes b(56, 0);
  memcpy(b.data(), "tabl", 4);
  PutU32(b, 16, static_cast<uint32_t>(records.size()));
  PutU32(b, 20, kRecordSize);
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

Bytes ExportFile(int32_t recordSize, const std::vector<Bytes>& records,
                 const std::string& table = "WAYPOINT.DBD") {
  Bytes b(40, 0);
  memcpy(b.data(), table.data(), table.size());
  PutU32(b, 32, static_cast<uint32_t>(recordSize));
  PutU32(b, 36, static_cast<uint32_t>(records.size()));
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

// An installation in the working folder (a TempFolder) whose waypoint archive holds
// the data file and a definition with the key at `keyOffset`, `keyWidth` bytes.
// The unpacked files stay in DATABASE for the import to run on.
void WriteInstallation(const std::vector<Bytes>& stored, int keyOffset, int keyWidth) {
  mkdir("DATABASE", 0755);
  mkdir("system", 0755);
  ASSERT_TRUE(WriteFile("DATABASE/WAYPOINT.DBD", DataFile(stored)));
  const std::string definition = "2\nwkey," + std::to_string(keyOffset) + "," +
                                 std::to_string(keyWidth) + ",C,Key\nwrst,7,1,C,Rest\n";
  ASSERT_TRUE(WriteFile("DATABASE/WAYPOINT.DBT", Bytes(definition.begin(), definition.end())));
  DStringList names;
  names.Append(new DString("DATABASE\\WAYPOINT.DBD"));
  names.Append(new DString("DATABASE\\WAYPOINT.DBT"));
  PodArchive archive;
  ASSERT_TRUE(archive.WriteEpd(".\\system\\waypoint.epd", "Waypoints", &names));
}

// A record: its key bytes drawn from a small alphabet with zero bytes in it, so that
// keys collide byte for byte and as text only; the rest marks where it came from.
Bytes RandomRecord(std::mt19937* random, int keyOffset, int keyWidth, uint8_t mark) {
  static const uint8_t kAlphabet[] = {0, 'A', 'B', 'C'};
  Bytes r(kRecordSize, 0);
  for (int i = 0; i < keyWidth; ++i) r[keyOffset + i] = kAlphabet[(*random)() % 4];
  r[7] = mark;
  return r;
}

TEST(ImportStatement, EveryOutcomeIsTheReplaysAndTheImportLeavesItsTable) {
  std::mt19937 random(20270102);
  for (int trial = 0; trial < 120; ++trial) {
    TempFolder folder;
    TempFolder scratch(false);
    const int keyOffset = static_cast<int>(random() % 3);
    const int keyWidth = 1 + static_cast<int>(random() % 4);
    std::vector<Bytes> stored(random() % 40);
    for (size_t i = 0; i < stored.size(); ++i) {
      stored[i] = RandomRecord(&random, keyOffset, keyWidth, static_cast<uint8_t>(i));
    }
    // Mostly a table sorted as text without equal keys, as installations hold them;
    // now and then one in any order, which takes the probing code path.
    if (random() % 4 != 0) {
      std::sort(stored.begin(), stored.end(), [&](const Bytes& a, const Bytes& b) {
        return strncmp(reinterpret_cast<const char*>(a.data()) + keyOffset,
                       reinterpret_cast<const char*>(b.data()) + keyOffset, keyWidth) < 0;
      });
      stored.erase(std::unique(stored.begin(), stored.end(),
                               [&](const Bytes& a, const Bytes& b) {
                                 return strncmp(reinterpret_cast<const char*>(a.data()) + keyOffset,
                                                reinterpret_cast<const char*>(b.data()) + keyOffset,
                                                keyWidth) == 0;
                               }),
                   stored.end());
    }
    std::vector<Bytes> exported(random() % 30);
    for (size_t i = 0; i < exported.size(); ++i) {
      // Some are copies of stored records (the same), some stored keys with new bytes.
      if (!stored.empty() && random() % 3 == 0) {
        exported[i] = stored[random() % stored.size()];
        if (random() % 2 == 0) exported[i][7] = static_cast<uint8_t>(100 + i);
      } else {
        exported[i] = RandomRecord(&random, keyOffset, keyWidth, static_cast<uint8_t>(100 + i));
      }
    }
    WriteInstallation(stored, keyOffset, keyWidth);
    ASSERT_TRUE(WriteFile("x.dex", ExportFile(kRecordSize, exported)));

    const ImportStatement statement =
        StateImport(folder.path(), folder.path() + "/x.dex", scratch.path());
    ASSERT_EQ(statement.end, ImportStatement::End::kImports) << statement.text;
    ASSERT_EQ(statement.RecordCount(), static_cast<int64_t>(exported.size()));

    Bytes keys;
    Bytes exportedBytes;
    for (const Bytes& r : stored)
      keys.insert(keys.end(), r.begin() + keyOffset, r.begin() + keyOffset + keyWidth);
    for (const Bytes& r : exported) exportedBytes.insert(exportedBytes.end(), r.begin(), r.end());
    const ImportReplay replay =
        ReplayImport(keys.data(), static_cast<int64_t>(stored.size()), exportedBytes.data(),
                     static_cast<int64_t>(exported.size()), kRecordSize, keyOffset, keyWidth);
    for (size_t e = 0; e < exported.size(); ++e) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", exported record " + std::to_string(e));
      const StatedRecord& told = statement.records[e];
      const ReplayedRecord& expected = replay.records[e];
      switch (expected.outcome) {
        case ReplayedRecord::Outcome::kNew:
          EXPECT_EQ(told.outcome, StatedRecord::Outcome::kNew);
          break;
        case ReplayedRecord::Outcome::kIgnored:
          EXPECT_EQ(told.outcome, StatedRecord::Outcome::kIgnored);
          break;
        case ReplayedRecord::Outcome::kReplaces: {
          const int64_t n = static_cast<int64_t>(stored.size());
          const Bytes& before =
              expected.replaced < n ? stored[expected.replaced] : exported[expected.replaced - n];
          ASSERT_GE(told.before, 0);
          EXPECT_EQ(Bytes(statement.Before(static_cast<int64_t>(e)),
                          statement.Before(static_cast<int64_t>(e)) + kRecordSize),
                    before);
          EXPECT_EQ(told.outcome, before == exported[e] ? StatedRecord::Outcome::kSame
                                                        : StatedRecord::Outcome::kChanged);
          break;
        }
      }
    }

    // The import, on the files the archive was made of, leaves the replay's table.
    DexImporter importer;
    importer.SetDurableTables(false);
    importer.ImportDex("x.dex");
    ASSERT_FALSE(importer.WriteFailed());
    const Bytes after = ReadFile("DATABASE/WAYPOINT.DBD");
    ASSERT_EQ(after.size(), 56 + replay.table.size() * kRecordSize) << "trial " << trial;
    for (size_t i = 0; i < replay.table.size(); ++i) {
      const uint32_t id = replay.table[i];
      const Bytes& expected = id < stored.size() ? stored[id] : exported[id - stored.size()];
      EXPECT_EQ(
          Bytes(after.begin() + 56 + i * kRecordSize, after.begin() + 56 + (i + 1) * kRecordSize),
          expected)
          << "trial " << trial << ", record " << i;
    }
  }
}

TEST(ImportStatement, ChangedFieldsAreTheDefinitionsSlotsThatDiffer) {
  TempFolder folder;
  TempFolder scratch(false);
  const Bytes stored = {'K', 'E', 'Y', 0, 0, 0, 0, 1};
  Bytes changed = stored;
  changed[7] = 2;
  WriteInstallation({stored}, 0, 3);
  ASSERT_TRUE(WriteFile("x.dex", ExportFile(kRecordSize, {changed})));
  const ImportStatement statement =
      StateImport(folder.path(), folder.path() + "/x.dex", scratch.path());
  ASSERT_EQ(statement.RecordCount(), 1);
  EXPECT_EQ(statement.records[0].outcome, StatedRecord::Outcome::kChanged);
  EXPECT_EQ(statement.ChangedFields(0), std::vector<int>{1});
}

// Each of the run's ends, with the run's text; the installation is left as it was.
TEST(ImportStatement, RefusalsAreTheRunsEndsInItsOrder) {
  const Bytes record = {'K', 'E', 'Y', 0, 0, 0, 0, 1};
  struct Case {
    const char* name;
    Bytes exportFile;
    bool archive;
    ImportStatement::End end;
    const char* text;
  };
  const Case cases[] = {
      {"short header", Bytes(39, 0), true, ImportStatement::End::kCheckFailed,
       "Corrupt database import file."},
      {"unknown table", ExportFile(kRecordSize, {record}, "NOTHING.DBD"), true,
       ImportStatement::End::kQuiet, ""},
      {"no archive", ExportFile(kRecordSize, {record}), false, ImportStatement::End::kQuiet, ""},
      {"record size", ExportFile(4, {Bytes(4, 'A')}), true, ImportStatement::End::kCheckFailed,
       "Invalid record size in export file."},
      {"length",
       [&] {
         Bytes b = ExportFile(kRecordSize, {record});
         b.push_back(0);
         return b;
       }(),
       true, ImportStatement::End::kCheckFailed, "Corrupt database import file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    TempFolder scratch(false);
    if (c.archive) {
      WriteInstallation({record}, 0, 3);
      remove("DATABASE/WAYPOINT.DBD");
      remove("DATABASE/WAYPOINT.DBT");
    }
    ASSERT_TRUE(WriteFile("x.dex", c.exportFile));
    const Bytes archiveBefore = ReadFile("system/WAYPOINT.EPD");
    const ImportStatement statement =
        StateImport(folder.path(), folder.path() + "/x.dex", scratch.path());
    EXPECT_EQ(statement.end, c.end);
    EXPECT_EQ(statement.text, c.text);
    EXPECT_EQ(ReadFile("system/WAYPOINT.EPD"), archiveBefore);
    bool ok = true;
    ReadFile("DATABASE/WAYPOINT.DBD", &ok);
    EXPECT_FALSE(ok) << "the statement unpacked into the installation";
  }
  // A read-only archive is refused as the run refuses it.
  TempFolder folder;
  TempFolder scratch(false);
  WriteInstallation({record}, 0, 3);
  chmod("system/WAYPOINT.EPD", 0444);
  ASSERT_TRUE(WriteFile("x.dex", ExportFile(kRecordSize, {record})));
  const ImportStatement statement =
      StateImport(folder.path(), folder.path() + "/x.dex", scratch.path());
  if (geteuid() != 0) {
    EXPECT_EQ(statement.end, ImportStatement::End::kFailed);
    EXPECT_EQ(statement.text, "Cannot rebuild Waypoint pod file.");
  }
}

}  // namespace
