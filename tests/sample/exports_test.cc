// The sample exports: each names its table and carries records of exactly the
// table's record size. The export of new airports holds only keys the table lacks,
// the export of changed airports only stored keys with changed records. Each other
// table's export holds both kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "sample/table_layouts.h"
#include "tests/sample/sample_output.h"

namespace {

using sample_output::DataFile;
using sample_output::DefaultSample;
using sample_output::ExportFile;

// Reads the archive again on each call. An entry that is absent reaches the parser as empty bytes,
// because operator[] creates it.
DataFile Stored(const std::string& folder, SampleTable table) {
  const TableLayout& layout = LayoutOf(table);
  auto contents = testing_files::ReadEpd(sample_output::ArchivePath(folder, layout));
  return sample_output::ParseDataFile(
      contents.entries[std::string("DATABASE\\") + layout.name + ".DBD"]);
}

// How an export's records meet the stored table.
struct Mix {
  int64_t fresh = 0;      // keys the table lacks
  int64_t changed = 0;    // stored keys whose record differs
  int64_t unchanged = 0;  // stored keys with the stored record
  bool duplicateKey = false;
};

// Indexes the stored records by key text, then puts each exported record into exactly one of the
// three counts, so together they equal the export's record count. An exported key that is stored
// counts as changed when even one byte of its record differs.
Mix MixOf(const ExportFile& e, const DataFile& stored, const TableLayout& layout) {
  const SampleField& key = layout.Key();
  std::map<std::string, const uint8_t*> byKey;
  for (int64_t i = 0; i < stored.count; ++i) {
    // The map keeps pointers into `stored`, which outlives it here. If two stored records shared a
    // key, the later one would win.
    byKey[sample_output::TextAt(stored.Record(i), key)] = stored.Record(i);
  }
  Mix mix;
  std::set<std::string> seen;
  for (int64_t i = 0; i < e.recordCount; ++i) {
    std::string k = sample_output::TextAt(e.Record(i), key);
    // A repeated key raises the flag and is still counted below, once for each occurrence.
    if (!seen.insert(k).second) mix.duplicateKey = true;
    auto found = byKey.find(k);
    if (found == byKey.end()) {
      ++mix.fresh;
    } else if (memcmp(found->second, e.Record(i), layout.recordSize) != 0) {
      ++mix.changed;
    } else {
      ++mix.unchanged;
    }
  }
  return mix;
}

TEST(SampleExports, WritesTheSampleSet) {
  // A set, since directory iteration has no fixed order. The comparison is exact, so an additional
  // file fails as much as an absent one.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(DefaultSample().folder + "/exports")) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"airport-new.dex", "airport-changed.dex", "runway.dex",
                                          "comm.dex", "ils.dex", "navaid.dex", "waypoint.dex",
                                          "obstruct.dex"}));
}

TEST(SampleExports, EveryExportMatchesItsTablesRecordSize) {
  for (const auto& entry :
       std::filesystem::directory_iterator(DefaultSample().folder + "/exports")) {
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    SampleTable table;
    // The table name ends at the first '-' or '.': "airport-new.dex" gives "airport" and
    // "runway.dex" gives "runway".
    ASSERT_TRUE(SampleTableByName(name.substr(0, name.find_first_of("-.")), &table));
    const TableLayout& layout = LayoutOf(table);
    ExportFile e = sample_output::ReadExport(entry.path().string());
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.tableName, std::string(layout.name) + ".DBD");
    // Compared with the size in the stored data file's own header, not with the layout.
    EXPECT_EQ(e.recordSize, Stored(DefaultSample().folder, table).itemSize);
    EXPECT_GT(e.recordCount, 0);
  }
}

TEST(SampleExports, NewAndChangedRecordsAreWhatTheirNamesSay) {
  struct Case {
    const char* file;
    SampleTable table;
    bool wantsNew;
    bool wantsChanged;
  } cases[] = {
      {"airport-new.dex", SampleTable::kAirport, true, false},
      {"airport-changed.dex", SampleTable::kAirport, false, true},
      {"runway.dex", SampleTable::kRunway, true, true},
      {"comm.dex", SampleTable::kComm, true, true},
      {"ils.dex", SampleTable::kIls, true, true},
      {"navaid.dex", SampleTable::kNavaid, true, true},
      {"waypoint.dex", SampleTable::kWaypoint, true, true},
      {"obstruct.dex", SampleTable::kObstruct, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ExportFile e = sample_output::ReadExport(DefaultSample().folder + "/exports/" + c.file);
    ASSERT_TRUE(e.ok);
    // The stored table is a temporary that lasts until this statement ends. That is long enough,
    // because Mix holds only counts and no pointers into it.
    Mix mix = MixOf(e, Stored(DefaultSample().folder, c.table), LayoutOf(c.table));
    EXPECT_FALSE(mix.duplicateKey);
    EXPECT_EQ(mix.unchanged, 0) << "a stored record exported without a change";
    // Comparing truth values checks absence as well as presence: a single new key in the export of
    // changed airports fails here.
    EXPECT_EQ(mix.fresh > 0, c.wantsNew);
    EXPECT_EQ(mix.changed > 0, c.wantsChanged);
  }
}

TEST(SampleExports, FractionExportsAreHalfNewHalfChanged) {
  // Airport is not in the --tables list, yet its fraction export is expected below along with the
  // two listed tables. Runway, also unlisted, must have none.
  auto g = sample_output::Generate("--export-fraction 0.1 --tables navaid,waypoint");
  ASSERT_EQ(g->run.status, 0) << g->run.error;
  for (SampleTable table : {SampleTable::kAirport, SampleTable::kNavaid, SampleTable::kWaypoint}) {
    const TableLayout& layout = LayoutOf(table);
    SCOPED_TRACE(layout.name);
    DataFile stored = Stored(g->folder, table);
    ExportFile e =
        sample_output::ReadExport(g->folder + "/exports/" + layout.exportName + "-fraction.dex");
    ASSERT_TRUE(e.ok);
    // Rounds to the nearest record. A table of 126 records gives 12.6, so 13 are exported: 13 / 2
    // = 6 changed and the other 7 new. An odd count thus puts the extra record among the new ones.
    EXPECT_EQ(e.recordCount, std::llround(stored.count * 0.1));
    Mix mix = MixOf(e, stored, layout);
    EXPECT_FALSE(mix.duplicateKey);
    EXPECT_EQ(mix.unchanged, 0);
    EXPECT_EQ(mix.changed, e.recordCount / 2);
    EXPECT_EQ(mix.fresh, e.recordCount - e.recordCount / 2);
  }
  EXPECT_FALSE(testing_files::Exists(g->folder + "/exports/runway-fraction.dex"));
}

}  // namespace
