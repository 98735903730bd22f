// The per-table rebuilds: which index files each one deletes and builds, in which
// order and with which messages. Each file must hold exactly what the literal
// builder makes from the table's current records. Nothing of the files it replaced
// may remain, even when those were named in lower case.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "navdb/change_flags.h"
#include "navdb/db_definition.h"
#include "navdb/db_index_header.h"
#include "navdb/dex_importer.h"
#include "navdb/entry_writer.h"
#include "navdb/global_grid.h"
#include "navdb/pending_build.h"
#include "navdb/table_bytes.h"
#include "navdb/table_kind.h"
#include "navdb/table_names.h"
#include "navdb/table_rebuild.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/thread_budget.h"
#include "tests/navdb_index/index_reference.h"
#include "tests/support/report_stub.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using index_reference::Bytes;
using index_reference::FieldDef;
using index_reference::Kind;
using testing_files::ReadFile;
using testing_files::TempFolder;

// One index file a rebuild is expected to leave behind. tag and second name fields of the table's
// layout; second is an empty string, not null, when the index is built from a single field.
struct IndexFileRow {
  // The exact step text expected. It is kept apart from path because the two disagree for the
  // obstruction table.
  const char* message;
  const char* path;  // as built, in DATABASE
  Kind kind;
  const char* tag;
  const char* second;
};

// Describes one table and everything expected of its rebuild. The same fields list drives the
// written definition, the generated records and the requests to the literal builder, so offsets
// agree between them by construction.
struct TableLayout {
  int flag;
  const char* name;  // data file name without extension
  int recordSize;
  std::vector<FieldDef> fields;
  // Same order as indexFiles: the first test copies indexFiles[0] to the name deleted[0], so the
  // two lists must stay in step.
  std::vector<const char*> deleted;  // lower-case names, in DATABASE
  // The order of the rows is the order in which the step messages are expected.
  std::vector<IndexFileRow> indexFiles;
};

// The tables as their definitions might lay them out, with the tags the rebuilds
// name; the ILS kind sits at 74 and the navaid flags at 89.
const std::vector<TableLayout>& Tables() {
  // Some tests pick a table by position: [2] is ILS, [3] is NAVAID and back() is OBSTRUCT. A new
  // table inserted before one of these, or added at the end, would silently switch those tests to
  // another layout.
  static const std::vector<TableLayout> tables = {
      {TableAirport,
       "AIRPORT",
       96,
       {{"akey", 0, 8, 'C'},
        {"actr", 8, 3, 'C'},
        {"asta", 11, 3, 'C'},
        {"alat", 16, 8, 'F'},
        {"alon", 24, 8, 'F'},
        {"afaa", 32, 5, 'C'},
        {"aica", 37, 5, 'C'},
        {"anam", 42, 20, 'C'}},
       {"airport.dbi", "aprtstat.dbi", "aprtglob.dbi", "aprtfaa.dbi", "aprticao.dbi",
        "aprtctry.dbi", "aprtname.dbi"},
       {{"Rebuilding AIRPORT.DBI index...", "AIRPORT.DBI", Kind::kField, "akey", ""},
        {"Rebuilding APRTSTAT.DBI index...", "APRTSTAT.DBI", Kind::kPair, "actr", "asta"},
        {"Rebuilding APRTGLOB.DBI index...", "APRTGLOB.DBI", Kind::kGrid, "alat", "alon"},
        {"Rebuilding APRTFAA.DBI index...", "APRTFAA.DBI", Kind::kField, "afaa", ""},
        {"Rebuilding APRTICAO.DBI index...", "APRTICAO.DBI", Kind::kFallback, "aica", "afaa"},
        {"Rebuilding APRTCTRY.DBI index...", "APRTCTRY.DBI", Kind::kField, "actr", ""},
        {"Rebuilding APRTNAME.DBI index...", "APRTNAME.DBI", Kind::kField, "anam", ""}}},
      {TableRunway,
       "RUNWAY",
       32,
       {{"rapt", 0, 8, 'C'}, {"rnum", 8, 4, 'C'}},
       {"runway.dbi"},
       {{"Rebuilding RUNWAY.DBI index...", "RUNWAY.DBI", Kind::kField, "rapt", ""}}},
      {TableIls,
       "ILS",
       96,
       {{"iapt", 0, 8, 'C'},
        {"irwy", 8, 4, 'C'},
        {"ilat", 16, 8, 'F'},
        {"ilon", 24, 8, 'F'},
        {"ityp", 74, 4, 'I'}},
       {"ils.dbi", "ilsglob.dbi", "ilslocal.dbi"},
       {{"Rebuilding ILS.DBI index...", "ILS.DBI", Kind::kPair, "iapt", "irwy"},
        {"Rebuilding ILSGLOB.DBI index...", "ILSGLOB.DBI", Kind::kGrid, "ilat", "ilon"},
        {"Rebuilding ILSLOCAL.DBI index...", "ILSLOCAL.DBI", Kind::kTypedGrid, "ilat", "ilon"}}},
      {TableNavaid,
       "NAVAID",
       96,
       {{"naid", 0, 6, 'C'},
        {"nnam", 6, 20, 'C'},
        {"nlat", 32, 8, 'F'},
        {"nlon", 40, 8, 'F'},
        {"nflg", 89, 1, 'B'}},
       {"navaid.dbi", "navvorid.dbi", "navndbid.dbi", "navvornm.dbi", "navndbnm.dbi"},
       {{"Rebuilding NAVAID.DBI index...", "NAVAID.DBI", Kind::kGrid, "nlat", "nlon"},
        {"Rebuilding NAVVORID.DBI index...", "NAVVORID.DBI", Kind::kVor, "naid", ""},
        {"Rebuilding NAVNDBID.DBI index...", "NAVNDBID.DBI", Kind::kNdb, "naid", ""},
        {"Rebuilding NAVVORNM.DBI index...", "NAVVORNM.DBI", Kind::kVor, "nnam", ""},
        {"Rebuilding NAVNDBNM.DBI index...", "NAVNDBNM.DBI", Kind::kNdb, "nnam", ""}}},
      {TableComm,
       "COMM",
       48,
       {{"capt", 0, 8, 'C'}, {"clat", 16, 8, 'F'}, {"clon", 24, 8, 'F'}},
       {"comm.dbi", "commglob.dbi"},
       {{"Rebuilding COMM.DBI index...", "COMM.DBI", Kind::kField, "capt", ""},
        {"Rebuilding COMMGLOB.DBI index...", "COMMGLOB.DBI", Kind::kGrid, "clat", "clon"}}},
      {TableWaypoint,
       "WAYPOINT",
       64,
       {{"wkey", 0, 12, 'C'}, {"wnam", 12, 6, 'C'}, {"wlat", 24, 8, 'F'}, {"wlon", 32, 8, 'F'}},
       {"waypoint.dbi", "wptname.dbi", "waykey.dbi"},
       {{"Rebuilding WAYPOINT.DBI index...", "WAYPOINT.DBI", Kind::kGrid, "wlat", "wlon"},
        {"Rebuilding WPTNAME.DBI index...", "WPTNAME.DBI", Kind::kField, "wnam", ""},
        {"Rebuilding WAYKEY.DBI index...", "WAYKEY.DBI", Kind::kField, "wkey", ""}}},
      {TableObstruct,
       "OBSTRUCT",
       32,
       {{"olat", 0, 8, 'F'}, {"olon", 8, 8, 'F'}, {"ohgt", 16, 4, 'I'}},
       {"obstglob.dbi"},
       {{"Rebuilding OBSTRUCT.DBI index...", "OBSTGLOB.DBI", Kind::kGrid, "olat", "olon"}}},
  };
  return tables;
}

// Searches the layout by tag. An unknown tag yields a static field of zero width, so the returned
// reference is valid either way; a misspelt tag in Tables() therefore shows up as a wrong
// reference file and not as a crash.
const FieldDef& FieldOf(const TableLayout& t, const std::string& tag) {
  for (const FieldDef& f : t.fields) {
    if (f.tag == tag) return f;
  }
  static const FieldDef none{"none", 0, 0, 0};
  return none;
}

// Translates a row into the literal builder's terms, replacing tags by full field definitions from
// the layout.
index_reference::Request RequestFor(const TableLayout& t, const IndexFileRow& row) {
  index_reference::Request r;
  r.kind = row.kind;
  r.first = FieldOf(t, row.tag);
  r.hasSecond = row.second[0] != '\0';
  if (r.hasSecond) r.second = FieldOf(t, row.second);
  // Both grid kinds use the fixed tag "ltln" because they are built from two coordinate fields.
  // Other kinds keep the tag of their first field, the pair and fallback kinds included.
  r.tag = (row.kind == Kind::kGrid || row.kind == Kind::kTypedGrid) ? "ltln" : row.tag;
  return r;
}

// Makes records that depend only on layout, seed and count, since mt19937 yields the same sequence
// everywhere. The nine texts include an empty one, prefixes of one another (K, KL, KLAX) and bytes
// above 0x7F, which sort differently as signed and unsigned characters. With so few texts, long
// tables are full of duplicate keys.
std::vector<Bytes> RandomRecords(const TableLayout& t, uint32_t seed, int count) {
  static const char* const kTexts[] = {"", "K", "KL", "KLAX", "EGLL", "\x80X", "\xFF", "AB", "ABC"};
  std::mt19937 random(seed);
  std::vector<Bytes> records;
  for (int i = 0; i < count; ++i) {
    Bytes r(static_cast<size_t>(t.recordSize));
    // Noise goes in first, so the gaps between fields are not conveniently zero and a read at a
    // wrong offset is likely to show. A field with no branch below, such as ohgt, keeps this
    // noise.
    for (uint8_t& b : r) b = static_cast<uint8_t>(random());
    for (const FieldDef& f : t.fields) {
      if (f.type == 'C') {
        std::string text = kTexts[random() % 9];
        // Leaves room for at least one zero byte after the text: KLAX in the 4-byte rnum becomes
        // KLA, and in the 3-byte actr it becomes KL.
        if (static_cast<int>(text.size()) >= f.width) text.resize(static_cast<size_t>(f.width - 1));
        // Writes the full width, zeros included, so that equal texts are equal in every byte and
        // no noise survives behind the terminator.
        for (int k = 0; k < f.width; ++k) {
          r[static_cast<size_t>(f.offset + k)] =
              k < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(k)])
                                                : 0;
        }
      } else if (f.type == 'F') {
        // The second and third letters tell longitude from latitude: "alon" has 'l','o' and "alat"
        // has 'l','a'. A coordinate field with a tag of another shape would get the latitude
        // range.
        const bool lon = f.tag[1] == 'l' && f.tag[2] == 'o';
        const double base = lon ? -200000.0 : -90000.0;
        // Steps of 13 from the base: latitudes run from -90000 to 299987 and longitudes from
        // -200000 to 189987. There are only 30000 distinct values, so a table of 40000 records
        // must repeat some.
        index_reference::PutF64(r.data() + f.offset,
                                base + static_cast<double>(random() % 30000) * 13);
      } else if (f.tag == "ityp") {
        // About half of the records get 64, the kind that ILSLOCAL.DBI takes.
        index_reference::PutI32(r.data() + 74, random() % 2 == 0 ? 64 : 32);
      } else if (f.tag == "nflg") {
        // Covers each of the two bits alone, both together, neither, and an unrelated bit.
        static const uint8_t kFlags[] = {0x01, 0x08, 0x09, 0x00, 0x02};
        r[89] = kFlags[random() % 5];
      }
    }
    // Clears the last byte after the fields are filled. No layout in Tables() has a field reaching
    // that far, so no field value is disturbed.
    r.back() = 0;
    records.push_back(r);
  }
  return records;
}

// Returns names as spelled on disk, in a set, so a comparison ignores directory order but still
// notices a leftover that differs only in case.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class IndexRebuild : public ::testing::Test {
 protected:
  IndexRebuild() {
    testing_files::MakeFolders("DATABASE");
    testing_files::MakeFolders("REF");
  }

  // Writes definition and data only. Index files already in DATABASE are left alone, which lets a
  // test change the records underneath old indexes.
  void WriteTable(const TableLayout& t, const std::vector<Bytes>& records) {
    index_reference::WriteDefinition(std::string("DATABASE/") + t.name + ".DBT", t.fields);
    index_reference::WriteDataFile(std::string("DATABASE/") + t.name + ".DBD", t.recordSize,
                                   records);
  }

  // Builds every index of `t` with the literal builder into REF/, returning the
  // running counts in order.
  std::vector<std::string> BuildReference(const TableLayout& t) {
    std::vector<std::string> progress;
    for (const IndexFileRow& row : t.indexFiles) {
      // A test may build references twice for one table. Removing the earlier file keeps it from
      // passing for the new one if the second build writes nothing; on the first call there is
      // nothing to remove and the result is ignored.
      std::remove((std::string("REF/") + row.path).c_str());
      const std::vector<std::string> p =
          index_reference::ReferenceBuild(std::string("DATABASE/") + t.name + ".DBD",
                                          std::string("REF/") + row.path, RequestFor(t, row));
      progress.insert(progress.end(), p.begin(), p.end());
    }
    return progress;
  }

  // Clears the recorder first, so what it holds afterwards belongs to this run alone. The flag
  // must be one that TableKindByFlag knows, as its result is dereferenced unchecked.
  void Rebuild(int flag) {
    testing_report::Clear();
    DexImporter importer;
    importer.SetReporter(&testing_report::Recorder());
    RebuildTableIndexes(*TableKindByFlag(flag), &importer);
  }

  // The same builds on the bytes of the data file, each index handed to a writer of
  // the file of its name.
  void RebuildFromBytes(int flag) {
    // Stores an index as header followed directly by its entries, so the result can be compared
    // byte for byte with files built the ordinary way.
    class FileOutput : public IndexOutput {
     public:
      bool WriteIndex(const char* indexPath, const uint8_t* header,
                      const IndexPieces& entries) override {
        platform::FileHandle file(indexPath, "wb");
        if (!file) return false;
        const bool written = fwrite(header, 1, kDbIndexHeaderSize, file.get()) ==
                                 static_cast<size_t>(kDbIndexHeaderSize) &&
                             WriteEntries(file.get(), entries);
        // Close stands on the left so that it runs even after a failed write. Its own result
        // counts too, because buffered bytes may only fail to reach the disk at that point.
        return file.Close() && written;
      }
    };
    testing_report::Clear();
    DexImporter importer;
    importer.SetReporter(&testing_report::Recorder());
    const TableKind& table = *TableKindByFlag(flag);
    platform::FileHandle data(table.dataFile, "rb");
    // A failed ASSERT returns from this helper only. The calling test carries on and then fails
    // its comparisons as well.
    ASSERT_TRUE(data);
    // Made from the open handle and declared after it, so it is destroyed before the handle is.
    const FileBytes bytes(data.get(), 0, platform::FileSize(table.dataFile));
    DbDefinition definition;
    platform::FileHandle text(DefinitionPathBeside(table.dataFile).c_str(), "rt");
    ASSERT_TRUE(text);
    ReadDefinitionForIndex(text.get(), &definition);
    FileOutput output;
    RebuildTableIndexesInto(table, &importer, bytes, definition, &output);
  }

  // As a member it is constructed before the constructor body creates DATABASE and REF.
  TempFolder folder_;
};

TEST_F(IndexRebuild, EachTableGetsItsIndexesFromItsCurrentRecordsOnly) {
  for (const TableLayout& t : Tables()) {
    SCOPED_TRACE(t.name);
    // Starts each table from an empty folder, since the listing below must match exactly and
    // another table's files would break it.
    std::filesystem::remove_all("DATABASE");
    testing_files::MakeFolders("DATABASE");
    // Earlier index files, made from other records: the first named in lower case,
    // the second in upper case, the others missing.
    WriteTable(t, RandomRecords(t, 99, 120));
    // Must run before the second WriteTable: these references come from the 120 old records and
    // serve as the outdated index files.
    BuildReference(t);
    std::filesystem::copy_file(std::string("REF/") + t.indexFiles[0].path,
                               std::string("DATABASE/") + t.deleted[0]);
    // RUNWAY and OBSTRUCT have a single index file, so they only get the lower-case leftover.
    if (t.indexFiles.size() > 1) {
      std::filesystem::copy_file(std::string("REF/") + t.indexFiles[1].path,
                                 std::string("DATABASE/") + t.indexFiles[1].path);
    }
    const std::vector<Bytes> records = RandomRecords(t, static_cast<uint32_t>(t.flag), 450);
    WriteTable(t, records);
    // Replaces the references with ones made from the 450 current records and keeps their running
    // counts for comparison.
    const std::vector<std::string> expectedProgress = BuildReference(t);

    Rebuild(t.flag);

    std::vector<std::string> messages;
    // The data file and the definition must survive the rebuild. Beyond them only the upper-case
    // index names may exist, so an undeleted lower-case file fails the comparison as an extra
    // name.
    std::set<std::string> files = {std::string(t.name) + ".DBD", std::string(t.name) + ".DBT"};
    for (const IndexFileRow& row : t.indexFiles) {
      messages.push_back(row.message);
      files.insert(row.path);
    }
    EXPECT_EQ(testing_report::Steps(), messages);
    EXPECT_EQ(testing_report::Progress(), expectedProgress);
    EXPECT_EQ(testing_report::OffThreadReports(), 0);
    EXPECT_EQ(Listing("DATABASE"), files);
    for (const IndexFileRow& row : t.indexFiles) {
      // Compared through WithoutTime because the two files are written at different moments.
      EXPECT_EQ(index_reference::WithoutTime(ReadFile(std::string("DATABASE/") + row.path)),
                index_reference::WithoutTime(ReadFile(std::string("REF/") + row.path)))
          << row.path;
    }
  }
}

// The obstruction table is the one whose message names a different file from the one written, so
// both the text and the absence of OBSTRUCT.DBI are pinned.
TEST_F(IndexRebuild, ObstructionMessageNamesObstructButWritesObstglob) {
  const TableLayout& t = Tables().back();
  WriteTable(t, RandomRecords(t, 5, 30));
  Rebuild(TableObstruct);
  EXPECT_EQ(testing_report::Steps(),
            (std::vector<std::string>{"Rebuilding OBSTRUCT.DBI index..."}));
  EXPECT_TRUE(testing_files::Exists("DATABASE/OBSTGLOB.DBI"));
  EXPECT_FALSE(testing_files::Exists("DATABASE/OBSTRUCT.DBI"));
}

// Reads the entry count at offset 16 of the index header. A file shorter than the 68 bytes in
// front of the entries gives -1, which matches no expected count.
int32_t CountOf(const std::string& path) {
  const Bytes b = ReadFile(path);
  return b.size() >= 68 ? index_reference::GetI32(b.data() + 16) : -1;
}

// Four records with flags 0x01, 0x08, 0x09 and 0x00. Each bit is set in two of them, so every VOR
// and NDB index must hold two entries.
TEST_F(IndexRebuild, NavaidFlagsChooseVorAndNdbIndexes) {
  const TableLayout& t = Tables()[3];
  std::vector<Bytes> records = RandomRecords(t, 1, 4);
  const uint8_t flags[] = {0x01, 0x08, 0x09, 0x00};
  for (int i = 0; i < 4; ++i) {
    // The generated text may be empty, and then the rest of the field is zero, so this turns ""
    // into "A" and "KL" into "AL".
    records[static_cast<size_t>(i)][0] = static_cast<uint8_t>('A' + i);  // naid and nnam not empty
    records[static_cast<size_t>(i)][6] = static_cast<uint8_t>('a' + i);
    records[static_cast<size_t>(i)][89] = flags[i];
  }
  WriteTable(t, records);
  Rebuild(TableNavaid);
  // The grid index ignores the flags and also holds the record that has neither bit.
  EXPECT_EQ(CountOf("DATABASE/NAVAID.DBI"), 4);
  for (const char* vor : {"DATABASE/NAVVORID.DBI", "DATABASE/NAVVORNM.DBI"})
    EXPECT_EQ(CountOf(vor), 2) << vor;
  for (const char* ndb : {"DATABASE/NAVNDBID.DBI", "DATABASE/NAVNDBNM.DBI"})
    EXPECT_EQ(CountOf(ndb), 2) << ndb;
  // Record 2 carries both bits: it is in all four, at its position 56 + 2 x 96.
  for (const char* both : {"DATABASE/NAVVORID.DBI", "DATABASE/NAVNDBID.DBI"}) {
    const Bytes b = ReadFile(both);
    bool found = false;
    // An identifier entry is 10 bytes: the 6 bytes of naid, then the record's position. The
    // positions therefore sit at 74 and 84, and one of them must be 248. Both are checked so that
    // the test does not depend on how the keys sort.
    for (int k = 0; k < 2; ++k)
      found |= index_reference::GetI32(b.data() + 68 + k * 10 + 6) == 56 + 2 * 96;
    EXPECT_TRUE(found) << both;
  }
}

TEST_F(IndexRebuild, IlsLocalHoldsOnlyKind64) {
  const TableLayout& t = Tables()[2];
  std::vector<Bytes> records = RandomRecords(t, 2, 6);
  // 65 contains the bit of 64 but must be left out, which shows that the kind is compared as a
  // whole value and not as a mask. That leaves records 0, 2 and 5, while the other two indexes
  // take all six.
  const int32_t kinds[] = {64, 32, 64, 0, 65, 64};
  for (int i = 0; i < 6; ++i)
    index_reference::PutI32(records[static_cast<size_t>(i)].data() + 74, kinds[i]);
  WriteTable(t, records);
  Rebuild(TableIls);
  EXPECT_EQ(CountOf("DATABASE/ILSGLOB.DBI"), 6);
  EXPECT_EQ(CountOf("DATABASE/ILSLOCAL.DBI"), 3);
  EXPECT_EQ(CountOf("DATABASE/ILS.DBI"), 6);
}

// Without a data file every message still shows, the old files are gone and no new
// one appears.
TEST_F(IndexRebuild, MissingDataFileStillDeletesAndAnnounces) {
  for (const TableLayout& t : Tables()) {
    SCOPED_TRACE(t.name);
    std::filesystem::remove_all("DATABASE");
    testing_files::MakeFolders("DATABASE");
    // Neither data nor definition is written here, so these stale files are all the folder holds
    // and an empty listing proves both the deletion and that nothing was created.
    for (const char* name : t.deleted)
      testing_files::WriteText(std::string("DATABASE/") + name, "stale");
    Rebuild(t.flag);
    EXPECT_EQ(testing_report::Steps().size(), t.indexFiles.size());
    EXPECT_TRUE(Listing("DATABASE").empty());
  }
}

// One-call builds of every index file of `t`, in catalogue order, as a rebuild would
// make them.
void BuildInOneCallEach(const TableLayout& t) {
  // Leaves the recorder as it finds it, so the caller has to clear it beforehand.
  DexImporter importer;
  importer.SetReporter(&testing_report::Recorder());
  // The importer is handed backslash paths, while the checks open the same files with forward
  // slashes.
  const std::string data = std::string("DATABASE\\") + t.name + ".DBD";
  for (const IndexFileRow& row : t.indexFiles) {
    // Announced by hand before each build, so that the recorded sequence has every step text ahead
    // of that index's counts, as a rebuild's must.
    testing_report::Recorder().ReportStep(row.message);
    const std::string index = std::string("DATABASE\\") + row.path;
    // Each kind has its own entry point. Those that use two fields also receive row.second; the
    // others never see it.
    switch (row.kind) {
      case Kind::kField:
        importer.BuildFieldIndex(data.c_str(), index.c_str(), row.tag);
        break;
      case Kind::kPair:
        importer.BuildPairIndex(data.c_str(), index.c_str(), row.tag, row.second);
        break;
      case Kind::kGrid:
        importer.BuildGridIndex(data.c_str(), index.c_str(), row.tag, row.second);
        break;
      case Kind::kVor:
        importer.BuildVorFieldIndex(data.c_str(), index.c_str(), row.tag);
        break;
      case Kind::kNdb:
        importer.BuildNdbFieldIndex(data.c_str(), index.c_str(), row.tag);
        break;
      case Kind::kFallback:
        importer.BuildFallbackFieldIndex(data.c_str(), index.c_str(), row.tag, row.second);
        break;
      case Kind::kTypedGrid:
        importer.BuildTypedGridIndex(data.c_str(), index.c_str(), row.tag, row.second);
        break;
    }
  }
}

// A rebuild lays out the next indexes on other threads while it writes one (here
// whatever the table's size). Every file, every text and their interleaving must be
// those of building one index after the other, and the band cache must end where the
// last grid lookup of the last grid build left it.
TEST_F(IndexRebuild, OverlappedBuildsLeaveWhatBuildsOneAfterAnotherLeave) {
  for (const TableLayout& t : Tables()) {
    SCOPED_TRACE(t.name);
    std::filesystem::remove_all("DATABASE");
    testing_files::MakeFolders("DATABASE");
    const std::vector<Bytes> records =
        RandomRecords(t, static_cast<uint32_t>(t.flag) * 7 + 1, 40000);
    WriteTable(t, records);
    // The cache as the grid lookups of the grid builds leave it, looked up here.
    SetLatitudeBandCache(0);
    // Replays the lookups in build order. A table without grid indexes, such as RUNWAY, leaves the
    // cache at 0.
    for (const IndexFileRow& row : t.indexFiles) {
      if (row.kind != Kind::kGrid && row.kind != Kind::kTypedGrid) continue;
      for (const Bytes& r : records) {
        // The typed grid looks up records of kind 64 only, so for ILS the cache ends at the last
        // such record, which need not be the last in the table.
        if (row.kind == Kind::kTypedGrid && index_reference::GetI32(r.data() + 74) != 64) continue;
        // Called for its effect on the cache; the band itself is not needed.
        TheGlobalGrid().LatitudeBand(
            index_reference::GetF64(r.data() + FieldOf(t, row.tag).offset));
      }
    }
    const int expectedCache = LatitudeBandCache();

    testing_report::Clear();
    SetLatitudeBandCache(0);
    BuildInOneCallEach(t);
    const std::vector<std::string> expected = testing_report::Messages();
    // Checks the sequential builds against the replay first, so the rebuilds below are held to a
    // value reached in two ways.
    EXPECT_EQ(LatitudeBandCache(), expectedCache);
    // Read now because the rebuilds below write to the same paths.
    std::vector<Bytes> expectedFiles;
    for (const IndexFileRow& row : t.indexFiles) {
      expectedFiles.push_back(
          index_reference::WithoutTime(ReadFile(std::string("DATABASE/") + row.path)));
    }

    // Each build reading its data file on its own, and the builds in hand reading
    // the same bytes together.
    for (bool shared : {false, true}) {
      SCOPED_TRACE(shared ? "read together" : "read apart");
      // The run before left the cache at the expected value. Without this reset, a rebuild that
      // never touched the cache would pass.
      SetLatitudeBandCache(0);
      platform::SetThreadsForTests(3);  // builds in parallel whatever the table's size
      ShareRecordReadsForTests(shared);
      // The shared case goes through the variant that receives the data file's bytes, the other
      // through the ordinary rebuild by file name.
      if (shared) {
        RebuildFromBytes(t.flag);
      } else {
        Rebuild(t.flag);
      }
      // Both overrides are undone before the checks, so neither reaches the sequential builds of
      // the next table or a later test.
      ShareRecordReadsForTests(false);
      platform::SetThreadsForTests(0);
      // Messages() holds steps and counts in one sequence, so this also catches a count reported
      // under the wrong index, which separate lists of steps and counts could miss.
      EXPECT_EQ(testing_report::Messages(), expected);
      EXPECT_EQ(testing_report::OffThreadReports(), 0);
      EXPECT_EQ(LatitudeBandCache(), expectedCache);
      for (size_t k = 0; k < t.indexFiles.size(); ++k) {
        const std::string path = std::string("DATABASE/") + t.indexFiles[k].path;
        EXPECT_EQ(index_reference::WithoutTime(ReadFile(path)), expectedFiles[k]) << path;
      }
    }
  }
}

}  // namespace
