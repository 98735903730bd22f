// The sample installation as the generator writes it: only the seven archives, each
// mountable and holding its table's definition, data file and index files. The
// definitions parse into the layouts. The data files are sorted by key and padded.
// The index files count the records their filters take.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "archive/pod_archive.h"
#include "navdb/db_definition.h"
#include "sample/table_layouts.h"
#include "tests/sample/sample_output.h"

using namespace teskar;

namespace {

using sample_output::Bytes;
using sample_output::DataFile;
using sample_output::DefaultSample;

// Entry names inside the archives are joined with a backslash, and `suffix` brings its own dot, as
// in ".DBT".
std::string Entry(const TableLayout& layout, const char* suffix) {
  return std::string("DATABASE\\") + layout.name + suffix;
}

// Reads the archive with the tests' ReadEpd instead of PodArchive, so the checks built on it do
// not depend on the class that ArchivesMountWithEveryTableFile exercises.
testing_files::EpdContents Archive(SampleTable table) {
  return testing_files::ReadEpd(
      sample_output::ArchivePath(DefaultSample().folder, LayoutOf(table)));
}

DataFile Data(SampleTable table) {
  const TableLayout& layout = LayoutOf(table);
  return sample_output::ParseDataFile(Archive(table).entries[Entry(layout, ".DBD")]);
}

// Both parsers read from a FILE*, so the text goes through a temporary file that disappears when
// it is closed. `forIndex` picks which of the two parsers reads it.
DbDefinition Parse(const Bytes& text, bool forIndex) {
  DbDefinition definition;
  FILE* file = tmpfile();
  fwrite(text.data(), 1, text.size(), file);
  // Writing leaves the position at the end of the file; without this the parser would find nothing
  // to read.
  rewind(file);
  if (forIndex) {
    ReadDefinitionForIndex(file, &definition);
  } else {
    ReadDefinition(file, &definition);
  }
  fclose(file);
  return definition;
}

// Any text on the error stream fails the test, even when the exit status is 0.
TEST(SampleInstallation, GeneratorRunsCleanly) {
  const auto& sample = DefaultSample();
  EXPECT_EQ(sample.run.status, 0) << sample.run.output << sample.run.error;
  EXPECT_EQ(sample.run.error, "");
}

// Whole sets of names are compared, so an extra file fails as surely as a missing one. Sets are
// used because directory_iterator gives entries in no particular order, and it does not descend
// into subfolders.
TEST(SampleInstallation, LeavesOnlyArchivesAndExports) {
  namespace fs = std::filesystem;
  std::set<std::string> top, system;
  for (const auto& e : fs::directory_iterator(DefaultSample().folder)) {
    top.insert(e.path().filename().string());
  }
  EXPECT_EQ(top, (std::set<std::string>{"exports", "system"}));
  for (const auto& e : fs::directory_iterator(DefaultSample().folder + "/system")) {
    system.insert(e.path().filename().string());
  }
  EXPECT_EQ(system, (std::set<std::string>{"airport.epd", "comm.epd", "ils.epd", "navaid.epd",
                                           "obstruct.epd", "runway.epd", "waypoint.epd"}));
}

// Lists each archive with two separate readers, PodArchive and ReadEpd, and expects the same names
// from both. `expected` is sorted while the names read are left as they come, so the test also
// demands that the archive stores its entries in sorted order.
TEST(SampleInstallation, ArchivesMountWithEveryTableFile) {
  for (SampleTable table : sample_output::AllTables()) {
    const TableLayout& layout = LayoutOf(table);
    SCOPED_TRACE(layout.name);
    std::string path = sample_output::ArchivePath(DefaultSample().folder, layout);
    PodArchive mounted(path.c_str());
    ASSERT_TRUE(mounted.IsMounted());
    char description[256];
    mounted.GetDescription(description);
    EXPECT_STREQ(description, layout.description);

    std::vector<std::string> expected = {Entry(layout, ".DBD"), Entry(layout, ".DBT")};
    for (int i = 0; i < layout.indexCount; ++i) expected.push_back(layout.indexFiles[i]);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names;
    for (uint32_t i = 0; i < mounted.EntryCount(); ++i) {
      PodEntry entry;
      ASSERT_TRUE(mounted.GetEntry(i, &entry));
      char name[64] = {};
      entry.GetName(name);
      names.push_back(name);
    }
    EXPECT_EQ(names, expected);

    testing_files::EpdContents contents = Archive(table);
    ASSERT_TRUE(contents.ok);
    EXPECT_TRUE(contents.checksumsHold);
    EXPECT_EQ(contents.names, expected);
  }
}

// The two parsers must agree with the layout on the number of fields and on each tag, offset,
// width and type. Descriptions are compared only for the full reading.
TEST(SampleInstallation, DefinitionsParseIntoTheLayouts) {
  for (SampleTable table : sample_output::AllTables()) {
    const TableLayout& layout = LayoutOf(table);
    SCOPED_TRACE(layout.name);
    Bytes text = Archive(table).entries[Entry(layout, ".DBT")];
    for (bool forIndex : {false, true}) {
      DbDefinition d = Parse(text, forIndex);
      // Must stop the test on a mismatch, since the loop below indexes d.fields up to the layout's
      // count.
      ASSERT_EQ(d.count, layout.fieldCount);
      for (int i = 0; i < layout.fieldCount; ++i) {
        const SampleField& f = layout.fields[i];
        EXPECT_EQ(DbTag(f.tag), d.fields[i].tag) << f.tag;
        EXPECT_EQ(d.fields[i].offset, f.offset) << f.tag;
        EXPECT_EQ(d.fields[i].width, f.width) << f.tag;
        EXPECT_EQ(d.fields[i].type, f.type) << f.tag;
        if (!forIndex) {
          EXPECT_STREQ(d.fields[i].description, f.description);
        }
      }
    }
  }
}

// Tags the index rebuilds look up, per table; the first of a pair is listed with its
// second, and grid fields are latitude/longitude pairs.
struct IndexedTags {
  SampleTable table;
  std::vector<const char*> text;       // single text keys
  std::vector<const char*> pair;       // pair fields: must be "C"
  // Each latitude stands directly before its longitude, because PositionsAreArcSecondsOnTheGlobe
  // takes these tags two at a time.
  std::vector<const char*> positions;  // latitude and longitude fields: 8-byte doubles
};

// Shared by the layout test and the position test. A tag may stand in two lists: airport's "actr"
// is looked up as a text key and is also half of a pair, so both checks apply to it.
const IndexedTags kIndexedTags[] = {
    {SampleTable::kAirport,
     {"akey", "afaa", "aica", "actr", "anam"},
     {"actr", "asta"},
     {"alat", "alon"}},
    {SampleTable::kRunway, {"rapt"}, {}, {"rlaa", "rloa", "rlab", "rlob"}},
    {SampleTable::kComm, {"capt"}, {}, {"clat", "clon"}},
    {SampleTable::kIls, {}, {"iapt", "irwy"}, {"ilat", "ilon"}},
    {SampleTable::kNavaid, {"naid", "nnam"}, {}, {"nlat", "nlon"}},
    {SampleTable::kWaypoint, {"wnam", "wkey"}, {}, {"wlat", "wlon"}},
    {SampleTable::kObstruct, {}, {}, {"olat", "olon"}},
};

TEST(SampleLayouts, FieldsStayApartInsideTheRecordWithTheIndexedTags) {
  for (const IndexedTags& c : kIndexedTags) {
    const TableLayout& layout = LayoutOf(c.table);
    SCOPED_TRACE(layout.name);
    std::vector<const SampleField*> byOffset;
    std::set<std::string> tags;
    for (int i = 0; i < layout.fieldCount; ++i) {
      const SampleField& f = layout.fields[i];
      byOffset.push_back(&f);
      // insert() reports false in `second` when the tag is already in the set, which is how a
      // repeated tag shows up.
      EXPECT_TRUE(tags.insert(f.tag).second) << "duplicate tag " << f.tag;
      // Stops here on a wrong length, because the loop below reads exactly four characters.
      ASSERT_EQ(strlen(f.tag), 4u);
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(islower(static_cast<unsigned char>(f.tag[k]))) << f.tag;
      // Tags begin with the table's first letter in lower case, as "akey" does for airport and
      // "rapt" for runway.
      EXPECT_EQ(f.tag[0], tolower(static_cast<unsigned char>(layout.name[0]))) << f.tag;
      EXPECT_GT(f.width, 0) << f.tag;
      EXPECT_EQ(strchr(f.description, ','), nullptr) << f.tag;
      EXPECT_LE(strlen(f.description), 82u) << f.tag;
    }
    // Once the fields are in order of offset, comparing each with the one before it is enough to
    // find any overlap.
    std::sort(byOffset.begin(), byOffset.end(),
              [](const SampleField* a, const SampleField* b) { return a->offset < b->offset; });
    for (size_t i = 0; i < byOffset.size(); ++i) {
      // A field at offset 8 with width 5 lets the next start at 13 or later. Gaps are allowed, and
      // the first field only has to start at 0 or above.
      EXPECT_GE(byOffset[i]->offset, i == 0 ? 0 : byOffset[i - 1]->offset + byOffset[i - 1]->width)
          << byOffset[i]->tag << " overlaps the field before it";
      EXPECT_LE(byOffset[i]->offset + byOffset[i]->width, layout.recordSize) << byOffset[i]->tag;
    }
    EXPECT_EQ(layout.Key().type, 'C');
    EXPECT_EQ(layout.Key().offset, 0);
    for (const char* tag : c.text) EXPECT_EQ(tags.count(tag), 1u) << tag;
    for (const char* tag : c.pair) EXPECT_EQ(layout.Field(tag).type, 'C') << tag;
    for (const char* tag : c.positions) {
      EXPECT_EQ(layout.Field(tag).width, 8) << tag;
      EXPECT_EQ(layout.Field(tag).type, 'F') << tag;
    }
  }
  // Other tests read these two fields straight from the record by constant offset, so the
  // constants must match the layout. The widths matter as well: the navaid flags are read as one
  // byte and the ILS type as a 32-bit integer.
  EXPECT_EQ(LayoutOf(SampleTable::kNavaid).Field("nflg").offset, kNavaidFlagsOffset);
  EXPECT_EQ(LayoutOf(SampleTable::kNavaid).Field("nflg").width, 1);
  EXPECT_EQ(LayoutOf(SampleTable::kIls).Field("ityp").offset, kIlsTypeOffset);
  EXPECT_EQ(LayoutOf(SampleTable::kIls).Field("ityp").width, 4);
}

// Checks the header, then walks the records comparing each key with the one before it. The
// comparisons are strict, so duplicate keys fail too.
TEST(SampleInstallation, DataFilesAreSortedByKeyBothWaysAndZeroPadded) {
  for (SampleTable table : sample_output::AllTables()) {
    const TableLayout& layout = LayoutOf(table);
    SCOPED_TRACE(layout.name);
    DataFile d = Data(table);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.magic, "ndbt");
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.modified, 1704067200);
    EXPECT_EQ(d.itemSize, layout.recordSize);
    EXPECT_GT(d.count, 0);
    const SampleField& key = layout.Key();
    for (int64_t i = 0; i < d.count; ++i) {
      const uint8_t* r = d.Record(i);
      if (i > 0) {
        const uint8_t* prev = d.Record(i - 1);
        // memcmp compares the full width, while strncmp stops at the first zero byte. Keys "AB",
        // 0, "x" and "AB", 0, "y" are in order for the first and equal for the second, so both
        // must hold for the order to be the same either way.
        ASSERT_LT(memcmp(prev + key.offset, r + key.offset, key.width), 0) << "record " << i;
        ASSERT_LT(strncmp(reinterpret_cast<const char*>(prev + key.offset),
                          reinterpret_cast<const char*>(r + key.offset), key.width),
                  0)
            << "record " << i;
      }
      // The strict order alone would still let record 0 have an empty key.
      ASSERT_NE(r[key.offset], 0) << "empty key in record " << i;
      for (int f = 0; f < layout.fieldCount; ++f) {
        const SampleField& field = layout.fields[f];
        if (field.type != 'C') continue;
        // strnlen returns the full width when there is no zero byte, so this demands a terminator
        // inside the field: a 5-byte field holds at most 4 characters. The loop below then
        // requires zeros up to the field's end.
        size_t length = strnlen(reinterpret_cast<const char*>(r + field.offset), field.width);
        ASSERT_LT(length, static_cast<size_t>(field.width)) << field.tag << " record " << i;
        for (int b = static_cast<int>(length); b < field.width; ++b) {
          ASSERT_EQ(r[field.offset + b], 0) << field.tag << " record " << i;
        }
      }
    }
  }
}

// The limits are 90 and 180 degrees in arc seconds: 90 * 3600 = 324000 for latitude and 180 * 3600
// = 648000 for longitude, both ends allowed.
TEST(SampleInstallation, PositionsAreArcSecondsOnTheGlobe) {
  for (const IndexedTags& c : kIndexedTags) {
    const TableLayout& layout = LayoutOf(c.table);
    SCOPED_TRACE(layout.name);
    DataFile d = Data(c.table);
    // Runway has four tags, so p = 0 checks rlaa with rloa and p = 2 checks rlab with rlob.
    for (size_t p = 0; p + 1 < c.positions.size(); p += 2) {
      int lat = layout.Field(c.positions[p]).offset;
      int lon = layout.Field(c.positions[p + 1]).offset;
      for (int64_t i = 0; i < d.count; ++i) {
        double la = sample_output::DoubleAt(d.Record(i), lat);
        double lo = sample_output::DoubleAt(d.Record(i), lon);
        ASSERT_TRUE(std::isfinite(la) && std::fabs(la) <= 324000.0) << i;
        ASSERT_TRUE(std::isfinite(lo) && std::fabs(lo) <= 648000.0) << i;
      }
    }
  }
}

int64_t CountWhere(const DataFile& d, const std::function<bool(const uint8_t*)>& take) {
  int64_t n = 0;
  for (int64_t i = 0; i < d.count; ++i) n += take(d.Record(i)) ? 1 : 0;
  return n;
}

// For each index listed, the expected count comes from scanning the data file with a filter
// written out here, and is compared with the count in the index header. Only counts and sizes are
// checked, not which records the index holds or their order.
TEST(SampleInstallation, IndexFilesHoldTheRecordsTheirFiltersTake) {
  auto text = [](SampleTable t, const char* tag) {
    const SampleField& f = LayoutOf(t).Field(tag);
    // Copies the field into the returned function, which is called long after `f` has gone out of
    // scope.
    return [f](const uint8_t* r) { return sample_output::TextAt(r, f); };
  };
  auto aica = text(SampleTable::kAirport, "aica");
  auto afaa = text(SampleTable::kAirport, "afaa");
  auto naid = text(SampleTable::kNavaid, "naid");
  auto all = [](const uint8_t*) { return true; };
  struct Case {
    SampleTable table;
    const char* index;
    std::function<bool(const uint8_t*)> take;
  } cases[] = {
      {SampleTable::kAirport, "AIRPORT", all},
      {SampleTable::kAirport, "APRTSTAT", all},
      {SampleTable::kAirport, "APRTGLOB", all},
      {SampleTable::kAirport, "APRTFAA", [&](const uint8_t* r) { return !afaa(r).empty(); }},
      {SampleTable::kAirport, "APRTICAO",
       [&](const uint8_t* r) { return aica(r).size() > 2 || afaa(r).size() > 2; }},
      {SampleTable::kIls, "ILSLOCAL",
       [](const uint8_t* r) { return sample_output::Int32At(r, kIlsTypeOffset) == 64; }},
      {SampleTable::kIls, "ILSGLOB", all},
      {SampleTable::kNavaid, "NAVAID", all},
      {SampleTable::kNavaid, "NAVVORID",
       [&](const uint8_t* r) { return (r[kNavaidFlagsOffset] & 0x01) && !naid(r).empty(); }},
      {SampleTable::kNavaid, "NAVNDBID",
       [&](const uint8_t* r) { return (r[kNavaidFlagsOffset] & 0x08) && !naid(r).empty(); }},
      {SampleTable::kWaypoint, "WAYKEY", all},
      {SampleTable::kObstruct, "OBSTGLOB", all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const TableLayout& layout = LayoutOf(c.table);
    Bytes index = Archive(c.table).entries[std::string("DATABASE\\") + c.index + ".DBI"];
    // The last header value read below is the four bytes at offset 64, which end at 68, where the
    // items begin.
    ASSERT_GE(index.size(), 68u);
    EXPECT_EQ(std::string(index.begin(), index.begin() + 4), "indx");
    uint32_t count = testing_files::GetU32(index, 16);
    uint32_t itemSize = testing_files::GetU32(index, 20);
    EXPECT_EQ(itemSize, testing_files::GetU32(index, 64) + 4);
    // Widened to 64 bits so that the product cannot wrap. With 10 items of 16 bytes the file must
    // be exactly 68 + 160 = 228 bytes long.
    EXPECT_EQ(index.size(), 68u + uint64_t{count} * itemSize);
    EXPECT_EQ(count, CountWhere(Data(c.table), c.take)) << layout.name;
  }
}

// Makes sure the sample has records on both sides of the flag and type filters. Without them the
// count comparison in IndexFilesHoldTheRecordsTheirFiltersTake could pass while proving little,
// for instance with 0 equal to 0.
TEST(SampleInstallation, RecordsCoverEveryIndexFilter) {
  DataFile navaids = Data(SampleTable::kNavaid);
  // Takes records that have every bit of `set` and no bit of `clear`; other bits are ignored.
  // flags(0x01, 0x08) takes 0x01 and 0x03 but not 0x09.
  auto flags = [](int set, int clear) {
    return [=](const uint8_t* r) {
      return (r[kNavaidFlagsOffset] & set) == set && (r[kNavaidFlagsOffset] & clear) == 0;
    };
  };
  EXPECT_GT(CountWhere(navaids, flags(0x01, 0x08)), 0) << "VOR without NDB";
  EXPECT_GT(CountWhere(navaids, flags(0x08, 0x01)), 0) << "NDB without VOR";
  EXPECT_GT(CountWhere(navaids, flags(0x09, 0)), 0) << "VOR and NDB";
  EXPECT_GT(CountWhere(navaids, flags(0, 0x09)), 0) << "neither";

  DataFile ils = Data(SampleTable::kIls);
  auto type = [](bool local) {
    return [=](const uint8_t* r) {
      return (sample_output::Int32At(r, kIlsTypeOffset) == 64) == local;
    };
  };
  EXPECT_GT(CountWhere(ils, type(true)), 0);
  EXPECT_GT(CountWhere(ils, type(false)), 0);

  // Airports found through the fallback code, and some with neither code long enough.
  DataFile airports = Data(SampleTable::kAirport);
  const TableLayout& a = LayoutOf(SampleTable::kAirport);
  EXPECT_GT(CountWhere(airports,
                       [&](const uint8_t* r) {
                         // These records pass the APRTICAO filter through "afaa" alone, so that
                         // half of its condition is put to use.
                         return sample_output::TextAt(r, a.Field("aica")).size() <= 2 &&
                                sample_output::TextAt(r, a.Field("afaa")).size() > 2;
                       }),
            0);
  // 8-bit letters, which the indexes order before every ASCII character.
  EXPECT_GT(CountWhere(airports,
                       [&](const uint8_t* r) {
                         // The unsigned type matters: where char is signed, a byte such as 0xE9
                         // would be negative and never reach 0x80.
                         for (unsigned char c : sample_output::TextAt(r, a.Field("anam"))) {
                           if (c >= 0x80) return true;
                         }
                         return false;
                       }),
            0);
}

// Besides the total, one well-known airport is checked field by field, which would show up columns
// that were swapped or converted wrongly.
TEST(SampleInstallation, AirportTableHoldsTheRealAirports) {
  DataFile d = Data(SampleTable::kAirport);
  const TableLayout& a = LayoutOf(SampleTable::kAirport);
  // The extract's 5210 airports less the 13 held back for the export of new airports.
  EXPECT_EQ(d.count, 5197);
  // The checks in the loop run only for a matching record, so without this flag a table lacking
  // EGLL would pass.
  bool found = false;
  for (int64_t i = 0; i < d.count; ++i) {
    const uint8_t* r = d.Record(i);
    if (sample_output::TextAt(r, a.Key()) != "EGLL") continue;
    found = true;
    EXPECT_EQ(sample_output::TextAt(r, a.Field("anam")), "London Heathrow Airport");
    EXPECT_EQ(sample_output::TextAt(r, a.Field("actr")), "GB");
    EXPECT_EQ(sample_output::TextAt(r, a.Field("aiat")), "LHR");
    // Positions are stored in arc seconds, so 51.47 degrees is about 185292 in the record. The
    // tolerance of 0.01 degrees is 36 arc seconds.
    EXPECT_NEAR(sample_output::DoubleAt(r, a.Field("alat").offset) / 3600.0, 51.47, 0.01);
    // Negative because longitudes west of Greenwich are below zero; a lost sign would fail here.
    EXPECT_NEAR(sample_output::DoubleAt(r, a.Field("alon").offset) / 3600.0, -0.46, 0.01);
  }
  EXPECT_TRUE(found);
}

}  // namespace
