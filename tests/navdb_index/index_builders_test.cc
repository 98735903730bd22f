// The seven builders against the literal one-at-a-time builder of index_reference.
// They must write the same bytes on randomized tables full of equal keys, empty
// texts, bytes 0x80 to 0xFF and short fallback texts, and when adding to files that
// already hold entries; and give the same running counts. Then the cases the format
// pins down one by one, and the inputs on which a build must refuse to do anything
// rather than read outside a record or trust a header.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>

#include "navdb/dex_importer.h"
#include "navdb/global_grid.h"
#include "navdb/record_pieces.h"
#include "platform/thread_budget.h"
#include "tests/navdb_index/index_reference.h"
#include "tests/support/report_stub.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using index_reference::Bytes;
using index_reference::FieldDef;
using index_reference::Kind;
using index_reference::Request;
using testing_files::ReadFile;
using testing_files::TempFolder;

// Several offsets below are written as plain numbers that must stay inside this size, and RecordAt
// derives the expected positions from it.
constexpr int kRecordSize = 96;

// A record layout with every kind of key: texts of several widths (tthr is too
// narrow to hold a text longer than 2 characters by itself), positions, the ILS kind
// at 74 and the navaid flags at 89. Byte 95 stays zero so no text runs off a record.
const std::vector<FieldDef> kFields = {
    {"tkey", 0, 8, 'C'},  {"tnam", 8, 6, 'C'},   {"tctr", 14, 3, 'C'}, {"tsta", 17, 3, 'C'},
    {"tica", 20, 5, 'C'}, {"tfaa", 25, 4, 'C'},  {"tthr", 29, 2, 'C'}, {"tlat", 32, 8, 'F'},
    {"tlon", 40, 8, 'F'}, {"tbig", 48, 20, 'X'}, {"tknd", 74, 4, 'I'}, {"tflg", 89, 1, 'B'},
};

// An unknown tag yields an entry of width 0 instead of failing, so a misspelt tag shows up only as
// a wrong result. The fallback is static because a reference to it is returned.
const FieldDef& Field(const std::string& tag) {
  for (const FieldDef& f : kFields) {
    if (f.tag == tag) return f;
  }
  static const FieldDef none{"none", 0, 0, 0};
  return none;
}

// Writes a text into a field; with `garbage`, the bytes after its terminator are
// random, which matters because keys compare over the whole width.
void PutText(Bytes& record, const FieldDef& f, const std::string& text, bool garbage,
             std::mt19937& random) {
  for (int i = 0; i < f.width; ++i) {
    uint8_t b = 0;
    if (i < static_cast<int>(text.size())) {
      b = static_cast<uint8_t>(text[i]);
    } else if (garbage && i > static_cast<int>(text.size())) {
      // The byte right after the text stays zero and random bytes start behind it: "AB" in a field
      // of width 6 gives A, B, 0 and three random bytes. A text as long as its field leaves no
      // terminator at all.
      b = static_cast<uint8_t>(random());
    }
    record[f.offset + i] = b;
  }
}

std::string PickText(std::mt19937& random, int maxLength) {
  static const char* const kTexts[] = {"",    "A",    "AB",       "ABC",   "KXYZ", "XY",
                                       "XYZ", "\x80", "\xFF\x01", "\x80Q", "zz",   "KLAX1",
                                       "AB",  "ABC",  "Z\x90",    "0"};
  // "AB" and "ABC" are listed twice and so are drawn twice as often, which adds to the equal keys.
  // Cutting to a short maximum makes more duplicates, as "ABC" and "AB" then become the same text.
  std::string t = kTexts[random() % (sizeof kTexts / sizeof kTexts[0])];
  if (static_cast<int>(t.size()) > maxLength) t.resize(static_cast<size_t>(maxLength));
  return t;
}

// Angles are in arc-seconds. A third of the draws come from fixed values on or next to band, cell
// and turn limits, a third from one small area and a third from a wide range.
double PickAngle(std::mt19937& random, bool longitude) {
  static const double kLatitudes[] = {0,      -0.0,   5062.5,  -5062.5, 5062.499,  162000, -162000,
                                      100000, 324000, -324000, 400000,  306718.66, -1e-9};
  static const double kLongitudes[] = {0,      1296000,   2592000, -1,       -5062.5, 648000,
                                       5062.5, 5062.4999, 1295999, -1296000, 1296001, 3888000.5};
  switch (random() % 3) {
    case 0:
      return longitude ? kLongitudes[random() % (sizeof kLongitudes / sizeof(double))]
                       : kLatitudes[random() % (sizeof kLatitudes / sizeof(double))];
    case 1:  // a few cells around one spot: many equal keys
      // Longitudes from 640000 to 659999 touch only the cells 126 to 130, so a large table is
      // bound to repeat its grid keys.
      return (longitude ? 640000.0 : 150000.0) + static_cast<double>(random() % 20000);
    default:
      // The longitude range reaches a full turn beyond either end of the normal one, so
      // normalisation has work to do in both directions.
      return longitude ? std::uniform_real_distribution<double>(-1296000, 2592000)(random)
                       : std::uniform_real_distribution<double>(-400000, 400000)(random);
  }
}

Bytes RandomRecord(std::mt19937& random) {
  Bytes r(kRecordSize);
  // All bytes are random first and the fields are written over them, so a builder that reads
  // outside its field picks up noise and departs from the expected result.
  for (uint8_t& b : r) b = static_cast<uint8_t>(random());
  const bool garbage = random() % 2 == 0;
  PutText(r, Field("tkey"), PickText(random, 8), garbage, random);
  PutText(r, Field("tnam"), PickText(random, 6), garbage, random);
  // Two characters in a field of width 3 always leave room for the terminator. Texts that fill
  // both pair fields are tested separately in PairKeyJoinsTheTwoTexts.
  PutText(r, Field("tctr"), PickText(random, 2), garbage, random);  // pair texts end inside
  PutText(r, Field("tsta"), PickText(random, 2), garbage, random);
  PutText(r, Field("tica"), PickText(random, 5), garbage, random);
  PutText(r, Field("tfaa"), PickText(random, 4), garbage, random);
  PutText(r, Field("tthr"), PickText(random, 2), garbage, random);
  PutText(r, Field("tbig"), PickText(random, 20), garbage, random);
  index_reference::PutF64(r.data() + 32, PickAngle(random, false));
  index_reference::PutF64(r.data() + 40, PickAngle(random, true));
  // Half of the records get 64 here and the rest a value from 0 to 99, so the typed grid meets
  // both a frequent kind and many others.
  index_reference::PutI32(r.data() + 74,
                          random() % 2 == 0 ? 64 : static_cast<int32_t>(random() % 100));
  static const uint8_t kFlags[] = {0, 1, 8, 9, 2, 0x81};
  r[89] = kFlags[random() % 6];
  r[95] = 0;
  return r;
}

// One builder as the tests call it: the library call and the literal equivalent.
struct BuilderCase {
  // The name appears only in failure messages; the tests choose a case by its place in
  // AllBuilders.
  const char* name;
  // The arguments are the data file and then the index file.
  std::function<void(DexImporter&, const char*, const char*)> build;
  // This must ask for the same fields as build does, otherwise the two files compared describe
  // different indexes.
  Request request;
};

Request MakeRequest(Kind kind, const std::string& first, const std::string& second = "",
                    bool hasSecond = false) {
  Request r;
  r.kind = kind;
  r.first = Field(first);
  if (!second.empty()) r.second = Field(second);
  // Only the fallback cases that have a second field set this. Pair and grid requests name a
  // second field and leave the flag false, as their kind already implies it.
  r.hasSecond = hasSecond;
  // Grid indexes join two fields, so they carry the fixed tag "ltln" in the header in place of a
  // field's tag.
  r.tag = (kind == Kind::kGrid || kind == Kind::kTypedGrid) ? "ltln" : first;
  return r;
}

std::vector<BuilderCase> AllBuilders() {
  return {
      {"field tkey",
       [](DexImporter& d, const char* a, const char* b) { d.BuildFieldIndex(a, b, "tkey"); },
       MakeRequest(Kind::kField, "tkey")},
      {"field tnam",
       [](DexImporter& d, const char* a, const char* b) { d.BuildFieldIndex(a, b, "tnam"); },
       MakeRequest(Kind::kField, "tnam")},
      {"field tthr",
       [](DexImporter& d, const char* a, const char* b) { d.BuildFieldIndex(a, b, "tthr"); },
       MakeRequest(Kind::kField, "tthr")},
      {"field tbig",
       [](DexImporter& d, const char* a, const char* b) { d.BuildFieldIndex(a, b, "tbig"); },
       MakeRequest(Kind::kField, "tbig")},
      {"pair tctr tsta",
       [](DexImporter& d, const char* a, const char* b) { d.BuildPairIndex(a, b, "tctr", "tsta"); },
       MakeRequest(Kind::kPair, "tctr", "tsta")},
      {"grid",
       [](DexImporter& d, const char* a, const char* b) { d.BuildGridIndex(a, b, "tlat", "tlon"); },
       MakeRequest(Kind::kGrid, "tlat", "tlon")},
      {"vor tnam",
       [](DexImporter& d, const char* a, const char* b) { d.BuildVorFieldIndex(a, b, "tnam"); },
       MakeRequest(Kind::kVor, "tnam")},
      {"ndb tkey",
       [](DexImporter& d, const char* a, const char* b) { d.BuildNdbFieldIndex(a, b, "tkey"); },
       MakeRequest(Kind::kNdb, "tkey")},
      {"fallback tica tfaa",
       [](DexImporter& d, const char* a, const char* b) {
         d.BuildFallbackFieldIndex(a, b, "tica", "tfaa");
       },
       MakeRequest(Kind::kFallback, "tica", "tfaa", true)},
      {"fallback tica none",
       [](DexImporter& d, const char* a, const char* b) {
         d.BuildFallbackFieldIndex(a, b, "tica", "");
       },
       MakeRequest(Kind::kFallback, "tica")},
      {"fallback tthr tica (narrow first)",
       [](DexImporter& d, const char* a, const char* b) {
         d.BuildFallbackFieldIndex(a, b, "tthr", "tica");
       },
       MakeRequest(Kind::kFallback, "tthr", "tica", true)},
      {"fallback tfaa tthr (narrow fallback)",
       [](DexImporter& d, const char* a, const char* b) {
         d.BuildFallbackFieldIndex(a, b, "tfaa", "tthr");
       },
       MakeRequest(Kind::kFallback, "tfaa", "tthr", true)},
      {"typed grid",
       [](DexImporter& d, const char* a, const char* b) {
         d.BuildTypedGridIndex(a, b, "tlat", "tlon");
       },
       MakeRequest(Kind::kTypedGrid, "tlat", "tlon")},
      {"field tfaa",
       [](DexImporter& d, const char* a, const char* b) { d.BuildFieldIndex(a, b, "tfaa"); },
       MakeRequest(Kind::kField, "tfaa")},
  };
}

class IndexBuilders : public ::testing::Test {
 protected:
  // Members are constructed before this body runs, so folder_ already exists when DATABASE is
  // made.
  IndexBuilders() { testing_files::MakeFolders("DATABASE"); }

  // With the default of -1 the data header counts the records really written. A larger number
  // makes a file that ends before its header says it should.
  void WriteTable(const std::vector<Bytes>& records, int headerCount = -1,
                  const std::vector<FieldDef>& fields = kFields, int recordSize = kRecordSize) {
    // Builders need the definition beside the data file, so the two are always written together
    // and describe the same fields.
    index_reference::WriteDefinition("DATABASE/TEST.DBT", fields);
    index_reference::WriteDataFile("DATABASE/TEST.DBD", recordSize, records, headerCount);
  }

  // Runs the library builder into DATABASE/LIB.DBI; returns its running counts.
  std::vector<std::string> BuildLibrary(const BuilderCase& c) {
    testing_report::Clear();
    DexImporter importer;
    importer.SetReporter(&testing_report::Recorder());
    c.build(importer, "DATABASE\\TEST.DBD", "DATABASE\\LIB.DBI");
    return testing_report::Progress();
  }

  // The literal build reads the same table but writes to REF.DBI, so neither build can add to the
  // other's entries.
  std::vector<std::string> BuildReference(const BuilderCase& c) {
    return index_reference::ReferenceBuild("DATABASE/TEST.DBD", "DATABASE/REF.DBI", c.request);
  }

  // Builds the table written last afresh with the literal build and with the library,
  // on one thread and on four, and expects the same index file (time aside).
  void ExpectLiteralResult(const BuilderCase& c, const std::string& label) {
    remove("DATABASE/REF.DBI");
    BuildReference(c);
    const Bytes expected = index_reference::WithoutTime(ReadFile("DATABASE/REF.DBI"));
    for (unsigned threads : {1u, 4u}) {
      platform::SetThreadsForTests(threads);
      remove("DATABASE/LIB.DBI");
      BuildLibrary(c);
      EXPECT_EQ(index_reference::WithoutTime(ReadFile("DATABASE/LIB.DBI")), expected)
          << label << ", " << threads << " threads";
    }
    platform::SetThreadsForTests(0);
  }

  TempFolder folder_;
};

// The same seed and count give the same records again; LeavesIndexFilesOfAnotherShapeAlone relies
// on this to count the keyed ones.
std::vector<Bytes> RandomTable(uint32_t seed, int count) {
  std::mt19937 random(seed);
  std::vector<Bytes> records;
  for (int i = 0; i < count; ++i) records.push_back(RandomRecord(random));
  return records;
}

TEST_F(IndexBuilders, EveryBuilderWritesTheBytesOfTheLiteralBuild) {
  // The small counts walk through an index of none, one and a few entries; the large ones bring
  // long runs of equal keys, whose order depends on where each insertion probes.
  const int kCounts[] = {0, 1, 2, 3, 5, 37, 260, 1500};
  for (const BuilderCase& c : AllBuilders()) {
    for (int count : kCounts) {
      for (uint32_t seed = 1; seed <= 3; ++seed) {
        WriteTable(RandomTable(seed * 1000 + static_cast<uint32_t>(count), count));
        // A build adds to an index it finds, so leftovers from the previous round would be merged
        // into this one.
        remove("DATABASE/LIB.DBI");
        remove("DATABASE/REF.DBI");
        // The modification time is left out of the byte comparison because the two builds may fall
        // into different seconds. It is checked on its own, against the clock read before and
        // after the library build.
        const int32_t before = static_cast<int32_t>(time(nullptr));
        const std::vector<std::string> progress = BuildLibrary(c);
        const int32_t after = static_cast<int32_t>(time(nullptr));
        const std::vector<std::string> expectedProgress = BuildReference(c);
        const Bytes got = ReadFile("DATABASE/LIB.DBI");
        const Bytes expected = ReadFile("DATABASE/REF.DBI");
        // The header must be complete before the time at offset 12 is read from it, hence an
        // assertion that ends the test.
        ASSERT_GE(got.size(), 68u) << c.name;
        ASSERT_EQ(index_reference::WithoutTime(got), index_reference::WithoutTime(expected))
            << c.name << ", " << count << " records, seed " << seed;
        EXPECT_EQ(progress, expectedProgress) << c.name << ", " << count << " records";
        const int32_t modified = index_reference::GetI32(got.data() + 12);
        EXPECT_GE(modified, before);
        EXPECT_LE(modified, after);
      }
    }
  }
}

TEST_F(IndexBuilders, AddingToAnExistingIndexKeepsTheLiteralResult) {
  for (const BuilderCase& c : AllBuilders()) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      remove("DATABASE/LIB.DBI");
      remove("DATABASE/REF.DBI");
      WriteTable(RandomTable(seed, 400));
      BuildLibrary(c);
      BuildReference(c);
      // The index files are not removed this time. The 700 new records replace the data file, and
      // their entries join those of the first 400, where many keys are already present.
      WriteTable(RandomTable(seed + 50, 700));
      BuildLibrary(c);
      BuildReference(c);
      ASSERT_EQ(index_reference::WithoutTime(ReadFile("DATABASE/LIB.DBI")),
                index_reference::WithoutTime(ReadFile("DATABASE/REF.DBI")))
          << c.name << ", seed " << seed;
    }
  }
}

// Large tables are read in pieces, formed on pool threads when there are enough of
// them; records that do not qualify leave gaps that are closed up afterwards. Wide
// records make many pieces of a small table: the literal build's files and running
// counts either way, and the same band cache, also when the data file ends before
// its header's count.
TEST_F(IndexBuilders, PiecesFormedInParallelLeaveTheLiteralResult) {
  // The 1500 records fill 23 pieces and part of a 24th, enough to bring the pool threads in with a
  // small table.
  constexpr int kWideRecord = 4096;  // 64 records per piece
  std::vector<Bytes> records = RandomTable(77, 1500);
  // The padding goes behind byte 95, so the field offsets still hold.
  for (Bytes& r : records) r.resize(kWideRecord, 0);
  for (const BuilderCase& c : AllBuilders()) {
    // With 1600 in the header, the last 100 records are missing from the file.
    for (int headerCount : {-1, 1600}) {
      WriteTable(records, headerCount, kFields, kWideRecord);
      remove("DATABASE/REF.DBI");
      // One literal build serves both thread counts, as its result does not depend on them.
      const std::vector<std::string> expectedProgress = BuildReference(c);
      const Bytes expected = index_reference::WithoutTime(ReadFile("DATABASE/REF.DBI"));
      int bandCache[2];
      for (unsigned threads : {1u, 4u}) {
        platform::SetThreadsForTests(threads);
        remove("DATABASE/LIB.DBI");
        // Both runs start from the same cache, so the values left at the end can be compared.
        SetLatitudeBandCache(5);
        const std::vector<std::string> progress = BuildLibrary(c);
        // The condition is used as an index: slot 0 for one thread, slot 1 for four.
        bandCache[threads > 1] = LatitudeBandCache();
        EXPECT_EQ(index_reference::WithoutTime(ReadFile("DATABASE/LIB.DBI")), expected)
            << c.name << ", " << threads << " threads, header count " << headerCount;
        EXPECT_EQ(progress, expectedProgress) << c.name;
      }
      // The setting outlives the test, so it is reset before any other test builds an index.
      platform::SetThreadsForTests(0);
      EXPECT_EQ(bandCache[1], bandCache[0]) << c.name;
    }
  }
}

// A data file is kept in the order of its first field, so an index on that field
// sees its keys arrive in order, runs of equal keys included.
TEST_F(IndexBuilders, KeysInTableOrderKeepTheLiteralResult) {
  const BuilderCase c = AllBuilders()[0];  // field tkey
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    remove("DATABASE/LIB.DBI");
    remove("DATABASE/REF.DBI");
    for (int round = 0; round < 2; ++round) {  // a second build adds to the first
      std::vector<Bytes> records = RandomTable(seed * 10 + static_cast<uint32_t>(round), 900);
      // The first eight bytes are the whole tkey field, compared as the index compares keys:
      // signed, and including any random bytes behind the terminator. Read as signed, 0x80 is -128
      // and comes before 'A', which is 65.
      std::stable_sort(records.begin(), records.end(), [](const Bytes& a, const Bytes& b) {
        for (int i = 0; i < 8; ++i) {
          if (a[i] != b[i]) return static_cast<int8_t>(a[i]) < static_cast<int8_t>(b[i]);
        }
        // Equal keys must compare as not less, which std::stable_sort requires; the sort then
        // keeps them in the order they were generated.
        return false;
      });
      WriteTable(records);
      BuildLibrary(c);
      BuildReference(c);
      ASSERT_EQ(index_reference::WithoutTime(ReadFile("DATABASE/LIB.DBI")),
                index_reference::WithoutTime(ReadFile("DATABASE/REF.DBI")))
          << "seed " << seed << ", round " << round;
    }
  }
}

// A table kept in the order of a field whose keys are all distinct lays out as its
// entries stand. One key equal to its neighbour or out of order, inside a piece or
// where two pieces meet, or a high byte last (it sorts first), must still give the
// literal build's order; a record without a key changes nothing.
TEST_F(IndexBuilders, DistinctKeysInTableOrderKeepTheLiteralResult) {
  constexpr int kWideRecord = 4096;  // 64 records per piece, or 128
  struct Case {
    const char* name;
    int record;       // the record whose key is replaced, or -1
    const char* key;  // its key
  };
  const Case kCases[] = {
      {"every key in order", -1, ""},
      {"equal keys where two pieces meet", 128, "00127"},
      {"equal keys inside a piece", 100, "00099"},
      {"out of order where two pieces meet", 128, "00126"},
      {"a high byte last, which sorts first", 1499, "\x80"},
      {"no key where two pieces meet", 128, ""},
  };
  std::mt19937 random(3);
  for (int builder : {0, 1}) {  // keys of 8 and 6 bytes
    const BuilderCase c = AllBuilders()[static_cast<size_t>(builder)];
    const FieldDef& field = Field(builder == 0 ? "tkey" : "tnam");
    for (const Case& k : kCases) {
      std::vector<Bytes> records = RandomTable(41, 1500);
      for (size_t i = 0; i < records.size(); ++i) {
        records[i].resize(kWideRecord, 0);
        char key[8];
        snprintf(key, sizeof key, "%05d", static_cast<int>(i));
        PutText(records[i], field, key, false, random);
      }
      if (k.record >= 0)
        PutText(records[static_cast<size_t>(k.record)], field, k.key, false, random);
      WriteTable(records, -1, kFields, kWideRecord);
      ExpectLiteralResult(c, std::string(c.name) + ", " + k.name);
    }
  }
}

// Wide text keys are held without their trailing zero bytes until they are written.
// Names of every length up to the whole width, empty ones that get no entry, bytes
// after the terminator (zeros among them), high bytes that sort first; in any order,
// in table order, and mostly unique; in one piece or many, on one thread or several.
TEST_F(IndexBuilders, WideTextKeysHeldTrimmedKeepTheLiteralResult) {
  constexpr int kWidth = 40;
  const FieldDef name{"tnam", 0, kWidth, 'C'};
  const std::vector<FieldDef> fields = {name, {"tkey", kWidth, 8, 'C'}};
  BuilderCase c{
      "field of 40",
      [](DexImporter& d, const char* a, const char* b) { d.BuildFieldIndex(a, b, "tnam"); },
      Request()};
  c.request.kind = Kind::kField;
  c.request.first = name;
  c.request.tag = "tnam";
  auto randomName = [](std::mt19937& random) {
    static const uint8_t kBytes[] = {'A', 'B', ' ', 'z', 0x80, 0xFF, 0x01};
    static const int kLengths[] = {0, 1, 2, 7, 8, 9, 23, 39, 40};
    Bytes field(kWidth, 0);
    const int length = kLengths[random() % 9];
    for (int i = 0; i < length; ++i) field[static_cast<size_t>(i)] = kBytes[random() % 7];
    if (random() % 3 == 0) {  // bytes after the terminator, some of them zero
      for (int i = length + 1; i < kWidth; ++i) {
        field[static_cast<size_t>(i)] = random() % 2 == 0 ? 0 : kBytes[random() % 7];
      }
    }
    return field;
  };
  enum Order { kFewNames, kUnique, kTableOrder };
  for (Order order : {kFewNames, kUnique, kTableOrder}) {
    for (int recordSize : {48, 4096}) {  // one piece; 64 records per piece
      std::mt19937 random(static_cast<uint32_t>(order * 10 + recordSize));
      std::vector<Bytes> pool;
      for (int i = 0; i < 30; ++i) pool.push_back(randomName(random));
      std::vector<Bytes> records;
      for (int i = 0; i < 1500; ++i) {
        Bytes field = order == kUnique ? randomName(random) : pool[random() % pool.size()];
        field.resize(static_cast<size_t>(recordSize), 0x5A);
        records.push_back(field);
      }
      if (order == kTableOrder) {
        std::stable_sort(records.begin(), records.end(), [](const Bytes& a, const Bytes& b) {
          for (int i = 0; i < kWidth; ++i) {
            if (a[i] != b[i]) return static_cast<int8_t>(a[i]) < static_cast<int8_t>(b[i]);
          }
          return false;
        });
      }
      WriteTable(records, -1, fields, recordSize);
      ExpectLiteralResult(
          c, "order " + std::to_string(order) + ", records of " + std::to_string(recordSize));
    }
  }
}

// An index whose entries are out of order (not made by a builder) still gets exactly
// what inserting one entry at a time into it gives.
TEST_F(IndexBuilders, AddingToEntriesOutOfOrderKeepsTheLiteralResult) {
  // The header written by hand below must match this builder, with key width 6 and item size 6 + 4
  // = 10, or the build would leave the file alone.
  const BuilderCase c = AllBuilders()[1];  // field tnam, width 6
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    Bytes index(68, 0);
    memcpy(index.data(), "indx", 4);
    index_reference::PutI32(index.data() + 8, 1);
    const int entries = 150;
    index_reference::PutI32(index.data() + 16, entries);
    index_reference::PutI32(index.data() + 20, 10);
    memcpy(index.data() + 56, "tnam", 4);
    index[61] = 'C';
    index_reference::PutI32(index.data() + 64, 6);
    // All ten bytes of each entry are drawn from four values, the position included. The positions
    // point at no real record and only have to be carried along unchanged.
    for (int i = 0; i < entries * 10; ++i)
      index.push_back(static_cast<uint8_t>("AB\x80z"[random() % 4]));
    // Both builds start from identical files, so any difference afterwards comes from the
    // insertions.
    testing_files::WriteFile("DATABASE/LIB.DBI", index);
    testing_files::WriteFile("DATABASE/REF.DBI", index);
    WriteTable(RandomTable(seed + 7, 500));
    BuildLibrary(c);
    BuildReference(c);
    ASSERT_EQ(index_reference::WithoutTime(ReadFile("DATABASE/LIB.DBI")),
              index_reference::WithoutTime(ReadFile("DATABASE/REF.DBI")))
        << "seed " << seed;
  }
}

// Positions of the entries of an index file, in file order.
std::vector<int32_t> Positions(const Bytes& index) {
  std::vector<int32_t> positions;
  const int32_t count = index_reference::GetI32(index.data() + 16);
  const int32_t item = index_reference::GetI32(index.data() + 20);
  for (int32_t k = 0; k < count; ++k) {
    // The position is the last four bytes of an entry. With items of 10 bytes, that of entry 2 is
    // at 68 + 20 + 6 = 94.
    positions.push_back(index_reference::GetI32(index.data() + 68 + k * item + item - 4));
  }
  return positions;
}

// The data header takes 56 bytes, so record 2 starts at 56 + 192 = 248.
int32_t RecordAt(int i) { return 56 + i * kRecordSize; }

// Fields that are not named stay zero. The generator is there only because PutText wants one;
// without garbage it is never drawn from.
Bytes RecordWith(const std::vector<std::pair<std::string, std::string>>& texts) {
  std::mt19937 random(1);
  Bytes r(kRecordSize, 0);
  for (const auto& t : texts) PutText(r, Field(t.first), t.second, false, random);
  return r;
}

// A table without records still makes an index file, unlike the inputs in
// RefusesWhatDoesNotFitOrIsMissing, which leave none.
TEST_F(IndexBuilders, EmptyTableGivesHeaderOnly) {
  WriteTable({});
  const int32_t before = static_cast<int32_t>(time(nullptr));
  BuildLibrary(AllBuilders()[1]);
  const Bytes index = ReadFile("DATABASE/LIB.DBI");
  ASSERT_EQ(index.size(), 68u);
  EXPECT_EQ(0, memcmp(index.data(), "indx", 4));
  EXPECT_EQ(index_reference::GetI32(index.data() + 4), 0);
  EXPECT_EQ(index_reference::GetI32(index.data() + 8), 1);
  EXPECT_GE(index_reference::GetI32(index.data() + 12), before);
  EXPECT_EQ(index_reference::GetI32(index.data() + 16), 0);
  EXPECT_EQ(index_reference::GetI32(index.data() + 20), 10);
  EXPECT_EQ(0, memcmp(index.data() + 56, "tnam", 4));
  EXPECT_EQ(index[60], 0);
  EXPECT_EQ(index[61], 'C');
  EXPECT_EQ(index_reference::GetI32(index.data() + 64), 6);
  // The bytes between the item size and the tag have to be written as zeros.
  for (int i = 24; i < 56; ++i) EXPECT_EQ(index[i], 0) << i;
}

// A search that meets an equal key inserts in front of it. The second and third record both land
// in front of entry 0, giving 2, 1, 0. The fourth probes the middle one of three entries and goes
// in front of that, giving 2, 3, 1, 0. Equal keys are therefore in neither table order nor its
// reverse, and a faster build must reproduce this.
TEST_F(IndexBuilders, EqualKeysLandBeforeProbedEntry) {
  const Bytes same = RecordWith({{"tnam", "NAME"}});
  WriteTable({same, same, same});
  BuildLibrary(AllBuilders()[1]);
  EXPECT_EQ(Positions(ReadFile("DATABASE/LIB.DBI")),
            (std::vector<int32_t>{RecordAt(2), RecordAt(1), RecordAt(0)}));
  // If the first index stayed, the four new entries would be added to its three.
  remove("DATABASE/LIB.DBI");
  WriteTable({same, same, same, same});
  BuildLibrary(AllBuilders()[1]);
  EXPECT_EQ(Positions(ReadFile("DATABASE/LIB.DBI")),
            (std::vector<int32_t>{RecordAt(2), RecordAt(3), RecordAt(1), RecordAt(0)}));
}

// As signed bytes 0x80 is -128, 0xFF is -1, 'A' is 65 and 'z' is 122. "AB" precedes "ABC" because
// its zero terminator is less than 'C'.
TEST_F(IndexBuilders, KeyOrderIsSignedBytesOverTheWholeWidth) {
  WriteTable({RecordWith({{"tnam", "ABC"}}), RecordWith({{"tnam", "AB"}}),
              RecordWith({{"tnam", "\x80Z"}}), RecordWith({{"tnam", "zz"}}),
              RecordWith({{"tnam", ""}}), RecordWith({{"tnam", "\xFF"}})});
  BuildLibrary(AllBuilders()[1]);
  // 0x80 < 0xFF < ASCII; "AB" before "ABC"; the empty text gets no entry.
  EXPECT_EQ(
      Positions(ReadFile("DATABASE/LIB.DBI")),
      (std::vector<int32_t>{RecordAt(2), RecordAt(5), RecordAt(1), RecordAt(0), RecordAt(3)}));
}

TEST_F(IndexBuilders, ProgressEveryHundredRecordsCountedBeforeEachRead) {
  WriteTable(RandomTable(9, 260));
  const std::vector<std::string> progress = BuildLibrary(AllBuilders()[0]);
  // The count is reported ahead of records 0, 100 and 200, and there is no closing line for 260.
  // An empty table reads no record and so reports nothing.
  EXPECT_EQ(progress,
            (std::vector<std::string>{"0 of 260 records indexed", "100 of 260 records indexed",
                                      "200 of 260 records indexed"}));
  WriteTable({});
  EXPECT_TRUE(BuildLibrary(AllBuilders()[0]).empty());
}

// The key bytes of entry k.
Bytes KeyOf(const Bytes& index, int k) {
  const int32_t item = index_reference::GetI32(index.data() + 20);
  // The range stops four bytes before the next entry, which leaves out the position.
  return Bytes(index.begin() + 68 + k * item, index.begin() + 68 + (k + 1) * item - 4);
}

// The second text follows the first directly, not at a fixed offset, and zeros fill the rest of
// the 3 + 3 bytes. So "AB" with "CD" gives the same key as "ABC" with "D".
TEST_F(IndexBuilders, PairKeyJoinsTheTwoTexts) {
  struct Case {
    const char* name;
    std::string first, second;
    Bytes key;
  } cases[] = {
      {"both", "AB", "CD", {'A', 'B', 'C', 'D', 0, 0}},
      {"short first", "A", "CD", {'A', 'C', 'D', 0, 0, 0}},
      {"both empty", "", "", {0, 0, 0, 0, 0, 0}},
      // Texts that fill their fields end at the field's end.
      {"unterminated", "ABC", "DEF", {'A', 'B', 'C', 'D', 'E', 'F'}},
  };
  for (const Case& c : cases) {
    remove("DATABASE/LIB.DBI");
    WriteTable({RecordWith({{"tctr", c.first}, {"tsta", c.second}})});
    BuildLibrary(AllBuilders()[4]);
    const Bytes index = ReadFile("DATABASE/LIB.DBI");
    // Even two empty texts give an entry here, whereas a field index skips a record whose text is
    // empty.
    ASSERT_EQ(index_reference::GetI32(index.data() + 16), 1) << c.name;
    EXPECT_EQ(KeyOf(index, 0), c.key) << c.name;
    EXPECT_EQ(index_reference::GetI32(index.data() + 64), 6);
  }
}

// Fields of width 0 make keys of no bytes: all equal, every record an entry.
TEST_F(IndexBuilders, PairOfEmptyFieldsGivesKeysOfNoBytes) {
  const std::vector<FieldDef> fields = {{"tctr", 14, 0, 'C'}, {"tsta", 17, 0, 'C'}};
  // The records are made with the usual layout; only the definition declares the two fields as
  // having no width.
  WriteTable(RandomTable(6, 150), -1, fields);
  BuilderCase c = AllBuilders()[4];
  // The prepared request took its widths of 3 from kFields, so it is changed to match the
  // definition. The library call looks its fields up by tag and needs no change.
  c.request.first = fields[0];
  c.request.second = fields[1];
  BuildLibrary(c);
  BuildReference(c);
  const Bytes index = ReadFile("DATABASE/LIB.DBI");
  // With no key bytes an entry is just its position, so 150 entries take 600 bytes behind the
  // header.
  ASSERT_EQ(index.size(), 68u + 150u * 4u);
  EXPECT_EQ(index_reference::WithoutTime(index),
            index_reference::WithoutTime(ReadFile("DATABASE/REF.DBI")));
}

// A text needs at least three characters to count. "AB" is passed over for "XYZ", "ABC" is taken
// even though the fallback is longer, and with "AB" and "XY" the record gets no entry.
TEST_F(IndexBuilders, FallbackTakesTheFirstTextLongerThanTwo) {
  struct Case {
    const char* name;
    std::string ica, faa;
    int entries;
    std::string key;
  } cases[] = {
      {"first long enough", "KXYZ", "XY", 1, "KXYZ"},
      {"fallback", "AB", "XYZ", 1, "XYZ"},
      {"both short", "AB", "XY", 0, ""},
      {"first of exactly three", "ABC", "XYZW", 1, "ABC"},
      {"empty first", "", "XYZ", 1, "XYZ"},
  };
  for (const Case& c : cases) {
    remove("DATABASE/LIB.DBI");
    WriteTable({RecordWith({{"tica", c.ica}, {"tfaa", c.faa}})});
    BuildLibrary(AllBuilders()[8]);
    const Bytes index = ReadFile("DATABASE/LIB.DBI");
    ASSERT_EQ(index_reference::GetI32(index.data() + 16), c.entries) << c.name;
    if (c.entries == 1) {
      const Bytes key = KeyOf(index, 0);
      // The conversion stops at the first zero byte, so the texts in this table must be shorter
      // than the key.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data())), c.key) << c.name;
    }
  }
}

// The key is the longitude cell and then the latitude band, each padded to three digits. Longitude
// -1 normalises to 1295999, which is cell 255, and latitude -162000 is band 92, so the key is
// "255092".
TEST_F(IndexBuilders, GridKeysAreCellThenBand) {
  struct Case {
    double latitude, longitude;
    const char* key;
  } cases[] = {
      {162000, 648000, "128163"}, {162000, 1296000, "000163"}, {-162000, -1, "255092"},
      {0, 0, "000128"},           {-0.0, 5062.5, "001128"},    {-324000, 2592000, "000000"},
  };
  for (const Case& c : cases) {
    remove("DATABASE/LIB.DBI");
    Bytes r(kRecordSize, 0);
    index_reference::PutF64(r.data() + 32, c.latitude);
    index_reference::PutF64(r.data() + 40, c.longitude);
    WriteTable({r});
    BuildLibrary(AllBuilders()[5]);
    const Bytes index = ReadFile("DATABASE/LIB.DBI");
    // One entry takes 11 bytes: six digits, a terminator and the four-byte position.
    ASSERT_EQ(index.size(), 68u + 11u);
    EXPECT_EQ(0, memcmp(index.data() + 56, "ltln", 4));
    EXPECT_EQ(index[61], 'C');
    EXPECT_EQ(index_reference::GetI32(index.data() + 64), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(index.data() + 68)), c.key)
        << c.latitude << " " << c.longitude;
    // This is the terminator, at 68 + 6.
    EXPECT_EQ(index[74], 0);
  }
}

TEST_F(IndexBuilders, LeavesImporterDescribingTheIndexedTable) {
  WriteTable(RandomTable(4, 12));
  DexImporter importer;
  importer.BuildFieldIndex("DATABASE\\TEST.DBD", "DATABASE\\LIB.DBI", "tkey");
  // The importer was given only paths, so the header and definition it reports afterwards were
  // read by the build itself.
  EXPECT_EQ(importer.header().count, 12);
  EXPECT_EQ(importer.header().itemSize, kRecordSize);
  EXPECT_EQ(importer.definition().count, static_cast<int>(kFields.size()));
  EXPECT_EQ(std::string(importer.definition().fields[1].tag.text), "tnam");
}

// A data file that ends before its header's count: only the records present get
// entries, and the running count stops with them.
TEST_F(IndexBuilders, ShortDataFileIndexesTheRecordsPresent) {
  const std::vector<Bytes> records = RandomTable(21, 150);
  WriteTable(records);
  // The literal build runs while the header still gives the true count of 150. The library then
  // sees the same records under a header that claims 300.
  BuildReference(AllBuilders()[0]);
  WriteTable(records, 300);
  const std::vector<std::string> progress = BuildLibrary(AllBuilders()[0]);
  EXPECT_EQ(index_reference::WithoutTime(ReadFile("DATABASE/LIB.DBI")),
            index_reference::WithoutTime(ReadFile("DATABASE/REF.DBI")));
  // The total comes from the header, but there is no line for 200 because the records end at 150.
  EXPECT_EQ(progress,
            (std::vector<std::string>{"0 of 300 records indexed", "100 of 300 records indexed"}));
}

// The replacement is found by its tag, so a tag that kFields lacks changes nothing.
std::vector<FieldDef> WithField(FieldDef replacement) {
  std::vector<FieldDef> fields = kFields;
  for (FieldDef& f : fields) {
    if (f.tag == replacement.tag) f = replacement;
  }
  return fields;
}

std::vector<FieldDef> Without(const std::string& tag) {
  std::vector<FieldDef> fields;
  for (const FieldDef& f : kFields) {
    if (f.tag != tag) fields.push_back(f);
  }
  return fields;
}

// Inputs on which nothing may be built: no index file appears, nothing is read
// outside a record, nothing is allocated from an unchecked size.
TEST_F(IndexBuilders, RefusesWhatDoesNotFitOrIsMissing) {
  const std::vector<BuilderCase> b = AllBuilders();
  // Each case breaks one condition. A field of width 8 at offset 90 would end at 98, beyond the 96
  // bytes of the record; tsta at 94 would end at 97. The builders listed are those that use the
  // altered field.
  struct Case {
    const char* name;
    std::vector<FieldDef> fields;
    // Only the wide pair needs 400 bytes: tctr then ends at 355, inside the record, so nothing but
    // the joined width of 255 + 3 = 258 is wrong with it.
    int recordSize;
    std::vector<int> builders;  // which of AllBuilders()
  } cases[] = {
      {"field missing", Without("tkey"), kRecordSize, {0, 7}},
      {"field of width 0", WithField({"tkey", 0, 0, 'C'}), kRecordSize, {0, 7}},
      {"field past the record", WithField({"tkey", 90, 8, 'C'}), kRecordSize, {0, 7}},
      {"field at a negative offset", WithField({"tkey", -4, 8, 'C'}), kRecordSize, {0, 7}},
      {"field of negative width", WithField({"tnam", 8, -6, 'C'}), kRecordSize, {1, 6}},
      {"pair field missing", Without("tsta"), kRecordSize, {4}},
      {"pair field not text", WithField({"tsta", 17, 3, 'I'}), kRecordSize, {4}},
      {"pair field past the record", WithField({"tsta", 94, 3, 'C'}), kRecordSize, {4}},
      {"pair wider than 256", WithField({"tctr", 100, 255, 'C'}), 400, {4}},
      {"latitude missing", Without("tlat"), kRecordSize, {5, 12}},
      {"longitude missing", Without("tlon"), kRecordSize, {5, 12}},
      {"latitude past the record", WithField({"tlat", 90, 8, 'F'}), kRecordSize, {5, 12}},
      {"longitude at a negative offset", WithField({"tlon", -2, 8, 'F'}), kRecordSize, {5, 12}},
      {"fallback first missing", Without("tica"), kRecordSize, {8, 9, 10}},
      {"fallback field missing", Without("tfaa"), kRecordSize, {8, 11}},
      {"fallback field past the record", WithField({"tfaa", 95, 4, 'C'}), kRecordSize, {8, 11}},
      {"no fields", {}, kRecordSize, {0, 4, 5, 8}},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> records = RandomTable(3, 20);
    // RandomTable makes records of 96 bytes, so they are padded where the case declares a larger
    // size.
    for (Bytes& r : records) r.resize(static_cast<size_t>(c.recordSize), 0);
    WriteTable(records, -1, c.fields, c.recordSize);
    for (int k : c.builders) {
      // The check is that no file exists, so one left from an earlier build would look like a
      // failure.
      remove("DATABASE/LIB.DBI");
      BuildLibrary(b[static_cast<size_t>(k)]);
      EXPECT_FALSE(testing_files::Exists("DATABASE/LIB.DBI"))
          << c.name << ", " << b[static_cast<size_t>(k)].name;
    }
  }
}

TEST_F(IndexBuilders, RefusesDataFilesItCannotTrust) {
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"shorter than its header", Bytes(10, 0)},
      {"record size 0", {}},
      {"negative record size", {}},
      {"record size beyond the file", {}},
      {"huge count, record size beyond the file", {}},
  };
  // The result is a bare 56-byte data header with the count at 16 and the record size at 20, and
  // no records behind it.
  auto header = [](int32_t count, int32_t size) {
    Bytes h(56, 0);
    index_reference::PutI32(h.data() + 16, count);
    index_reference::PutI32(h.data() + 20, size);
    return h;
  };
  cases[1].file = header(5, 0);
  cases[2].file = header(5, -96);
  // One record of 100000 bytes cannot be in a file of 56.
  cases[3].file = header(1, 100000);
  // The product of these two does not fit in 32 bits, so a size computed that way before the check
  // could wrap to something that looks acceptable.
  cases[4].file = header(0x7FFFFFFF, 0x7FFFFFFF);
  index_reference::WriteDefinition("DATABASE/TEST.DBT", kFields);
  for (const Case& c : cases) {
    testing_files::WriteFile("DATABASE/TEST.DBD", c.file);
    for (const BuilderCase& b : AllBuilders()) {
      remove("DATABASE/LIB.DBI");
      BuildLibrary(b);
      EXPECT_FALSE(testing_files::Exists("DATABASE/LIB.DBI")) << c.name << ", " << b.name;
    }
  }
  // No data file, or no definition beside it.
  remove("DATABASE/TEST.DBD");
  for (const BuilderCase& b : AllBuilders()) {
    BuildLibrary(b);
    EXPECT_FALSE(testing_files::Exists("DATABASE/LIB.DBI")) << "no data, " << b.name;
  }
  WriteTable(RandomTable(1, 10));
  // WriteTable has just written both files, so the data is good and only the definition is
  // missing.
  remove("DATABASE/TEST.DBT");
  for (const BuilderCase& b : AllBuilders()) {
    BuildLibrary(b);
    EXPECT_FALSE(testing_files::Exists("DATABASE/LIB.DBI")) << "no definition, " << b.name;
  }
}

// Records too short to hold the navaid flags or the ILS kind never qualify; the
// index is made, with no entries.
TEST_F(IndexBuilders, RecordsTooShortForTheFilterDoNotQualify) {
  const std::vector<FieldDef> fields = {
      {"tkey", 0, 8, 'C'}, {"tnam", 8, 6, 'C'}, {"tlat", 32, 8, 'F'}, {"tlon", 40, 8, 'F'}};
  struct Case {
    int recordSize;
    // The flags at 89 need a record of 90 bytes and the kind at 74 to 77 needs 78, so 89 and 77
    // each fall one byte short. At 50 bytes both are out of reach, but the latitude and longitude,
    // which end at 48, still fit.
    std::vector<int> builders;
  } cases[] = {{89, {6, 7}}, {77, {12}}, {50, {6, 7, 12}}};
  for (const Case& c : cases) {
    std::vector<Bytes> records = RandomTable(8, 30);
    for (Bytes& r : records) {
      r.resize(static_cast<size_t>(c.recordSize));
      // Both text keys are made non-empty, so only the filter can keep these records out of the
      // index.
      r[0] = 'K';
      r[8] = 'N';
    }
    WriteTable(records, -1, fields, c.recordSize);
    for (int k : c.builders) {
      remove("DATABASE/LIB.DBI");
      BuildLibrary(AllBuilders()[static_cast<size_t>(k)]);
      const Bytes index = ReadFile("DATABASE/LIB.DBI");
      ASSERT_EQ(index.size(), 68u) << c.recordSize << " " << k;
    }
  }
  // Just long enough: the filters read the last bytes of the record.
  std::vector<Bytes> records(3, Bytes(90, 0));
  // Record 1 has a key and flags 0x09, record 2 a key and flags 0x01, and record 0 neither. The
  // NDB build below must pick record 1 alone.
  records[1][0] = 'K';
  records[1][89] = 0x09;
  records[2][0] = 'L';
  records[2][89] = 0x01;
  WriteTable(records, -1, fields, 90);
  BuildLibrary(AllBuilders()[6]);  // VOR on tnam: empty names
  EXPECT_EQ(ReadFile("DATABASE/LIB.DBI").size(), 68u);
  // The VOR index has keys of width 6, and a build on tkey with width 8 would leave such a file
  // untouched.
  remove("DATABASE/LIB.DBI");
  BuildLibrary(AllBuilders()[7]);  // NDB on tkey
  // Record 1 of 90-byte records starts at 56 + 90 = 146.
  EXPECT_EQ(Positions(ReadFile("DATABASE/LIB.DBI")), (std::vector<int32_t>{56 + 90}));
}

// An index file this build cannot extend is left exactly as it was.
TEST_F(IndexBuilders, LeavesIndexFilesOfAnotherShapeAlone) {
  WriteTable(RandomTable(2, 50));
  // The file is a valid shape for tkey: three entries of 8 + 4 = 12 bytes behind the header. The
  // filler also lands in the tag and the key type, which therefore match no field here, and the
  // last check still expects the file to be extended.
  Bytes other(68 + 3 * 12, 0x41);
  memcpy(other.data(), "indx", 4);
  index_reference::PutI32(other.data() + 16, 3);
  index_reference::PutI32(other.data() + 20, 12);
  index_reference::PutI32(other.data() + 64, 8);  // key width 8 like tkey ...
  struct Case {
    const char* name;
    Bytes file;
    int builder;
  } cases[] = {
      {"other key width", other, 1},  // ... but tnam is 6 wide
      {"fewer entries than counted", Bytes(other.begin(), other.end() - 1), 0},
      {"item size not key width + 4", other, 0},
      {"header cut short", Bytes(other.begin(), other.begin() + 40), 0},
      {"negative count", other, 0},
  };
  // Only the copies held in cases are altered, so other stays valid for the last part of the test.
  index_reference::PutI32(cases[2].file.data() + 20, 13);
  index_reference::PutI32(cases[4].file.data() + 16, -1);
  for (const Case& c : cases) {
    testing_files::WriteFile("DATABASE/LIB.DBI", c.file);
    BuildLibrary(AllBuilders()[static_cast<size_t>(c.builder)]);
    // The whole file is compared, modification time included, so even a rewritten header would
    // fail.
    EXPECT_EQ(ReadFile("DATABASE/LIB.DBI"), c.file) << c.name;
  }
  // The same file with a matching shape is extended by the records with a key.
  int keyed = 0;
  // The seed and count are those of the table written above, so this counts its records again. A
  // tkey whose first byte is zero is an empty text and gets no entry.
  for (const Bytes& r : RandomTable(2, 50)) keyed += r[0] != 0 ? 1 : 0;
  testing_files::WriteFile("DATABASE/LIB.DBI", other);
  BuildLibrary(AllBuilders()[0]);
  EXPECT_EQ(index_reference::GetI32(ReadFile("DATABASE/LIB.DBI").data() + 16), 3 + keyed);
}

}  // namespace
