// The export import held against the table object used one exported record at a
// time (the reference below), byte for byte, on randomized tables and exports;
// and the import's own answers for the names, files and headers it meets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <random>

#include "navdb/change_flags.h"
#include "navdb/db_table.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "navdb/export_import.h"
#include "navdb/table_bytes.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/thread_budget.h"
#include "tests/navdb_table/table_files.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using namespace table_files;
using testing_files::Exists;
using testing_files::ReadFile;
using testing_files::TempFolder;
using testing_files::WriteFile;
using testing_files::WriteText;

int FlagOfName(std::string name) {
  static const std::pair<const char*, int> kNames[] = {
      {"AIRPORT", 0x01}, {"RUNWAY", 0x02},   {"COMM", 0x04},    {"ILS", 0x08},
      {"NAVAID", 0x10},  {"WAYPOINT", 0x40}, {"OBSTRUCT", 0x80}};
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  for (const auto& n : kNames) {
    if (name == n.first) return n.second;
  }
  return 0;
}

// The import as the table object does it: each exported record in file order is
// looked up by the bytes at `lookupOffset` and replaces the record found, or is
// inserted without duplicates.
int ReferenceImport(const std::string& exportPath, int32_t lookupOffset) {
  Bytes e = ReadFile(exportPath);
  std::string name(reinterpret_cast<const char*>(e.data()),
                   strnlen(reinterpret_cast<const char*>(e.data()), 32));
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  int32_t size = static_cast<int32_t>(testing_files::GetU32(e, 32));
  int32_t count = static_cast<int32_t>(testing_files::GetU32(e, 36));
  int64_t present = size > 0 ? std::min<int64_t>(count < 0 ? 0 : count,
                                                 (static_cast<int64_t>(e.size()) - 40) / size)
                             : 0;
  DbTable table(name.c_str(), "r+b");
  // Through a table definition that gives its key no width, every stored key would
  // compare equal and the loop below would overwrite stored records: the import
  // refuses such a table and changes nothing.
  if (table.IsOpen() && table.header().itemSize == size &&
      table.definition().fields[0].width <= 0) {
    return 0;
  }
  Bytes scratch(static_cast<size_t>(size > 0 ? size : 1));
  for (int64_t i = 0; i < present; ++i) {
    const uint8_t* record = e.data() + 40 + i * size;
    if (table.FindByKey(record + lookupOffset, scratch.data(), size)) {
      table.UpdateCurrent(record, size);
    } else {
      table.Insert(record, size, false);
    }
  }
  return FlagOfName(name);
}

uint8_t KeyByte(std::mt19937& rng) {
  static const uint8_t kAlphabet[] = {0, 'A', 'B', 'C', 0xC8};
  return kAlphabet[rng() % sizeof kAlphabet];
}

// One randomized case: the files of one table and one export.
struct Scenario {
  std::string exportName;                                  // as written into the export header
  std::string dataFile;                                    // native path of the data file
  std::vector<std::pair<std::string, std::string>> texts;  // definition files
  Bytes data;
  Bytes exportFile;
  int32_t lookupOffset = 0;
};

Scenario MakeScenario(uint32_t seed, int maxRecords) {
  std::mt19937 rng(seed);
  Scenario s;
  static const char* kNames[] = {"AIRPORT.DBD", "airport.dbd", "Navaid.Dbd", "MYTABLE.DBD", "XDBD"};
  s.exportName = kNames[rng() % 5];
  // "XDBD" is read by the import with the definition XDBD.DBT and sorted by the
  // table with XDBT: the key is looked up at another offset than records sort
  // on.
  bool split = s.exportName == "XDBD";
  // Mostly narrow keys, where equal keys are common; wider ones reach the second
  // eight bytes and beyond sixteen, which the merge compares in other ways.
  static const int32_t kWidths[] = {0, 1, 2, 3, 4, 4, 4, 8, 9, 12, 15, 16, 17, 20};
  int32_t width = kWidths[rng() % (sizeof kWidths / sizeof kWidths[0])];
  int32_t fieldOffset = static_cast<int32_t>(rng() % 4);
  s.lookupOffset = split ? static_cast<int32_t>(rng() % 4) : fieldOffset;
  // Half the records leave room for 16 bytes to be read at the key, which the merge
  // uses to take spans of stored records at once.
  int32_t size = std::max(fieldOffset, s.lookupOffset) + width + 1 +
                 static_cast<int32_t>(rng() % 3) + (rng() % 2 == 0 ? 20 : 0);
  std::string upper = s.exportName;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (split) {
    s.dataFile = "database/XDBD";
    s.texts.push_back({"database/XDBD.DBT", Definition(s.lookupOffset, 1)});
    s.texts.push_back({"database/XDBT", Definition(fieldOffset, width)});
  } else {
    s.dataFile = "database/" + upper;
    s.texts.push_back(
        {"database/" + upper.substr(0, upper.size() - 4) + ".DBT", Definition(fieldOffset, width)});
  }

  auto record = [&](int keyAt) {
    Bytes r(static_cast<size_t>(size));
    for (uint8_t& b : r) b = static_cast<uint8_t>(rng());
    for (int i = 0; i < width; ++i) r[static_cast<size_t>(keyAt + i)] = KeyByte(rng);
    return r;
  };
  std::vector<Bytes> table;
  int n = static_cast<int>(rng() % (maxRecords + 1));
  for (int i = 0; i < n; ++i) table.push_back(record(fieldOffset));
  auto textLess = [&](const Bytes& a, const Bytes& b) {
    return strncmp(reinterpret_cast<const char*>(a.data() + fieldOffset),
                   reinterpret_cast<const char*>(b.data() + fieldOffset),
                   static_cast<size_t>(width)) < 0;
  };
  switch (rng() % 4) {
    case 0:  // strictly ascending as text
      std::stable_sort(table.begin(), table.end(), textLess);
      table.erase(std::unique(table.begin(), table.end(),
                              [&](const Bytes& a, const Bytes& b) {
                                return !textLess(a, b) && !textLess(b, a);
                              }),
                  table.end());
      break;
    case 1:  // ascending with runs of keys equal as text
      std::stable_sort(table.begin(), table.end(), textLess);
      break;
    case 2:  // nearly sorted
      std::stable_sort(table.begin(), table.end(), textLess);
      if (table.size() > 2) std::swap(table[rng() % table.size()], table[rng() % table.size()]);
      break;
    default:  // in no order
      break;
  }
  s.data = DataFile(size, table);
  if (rng() % 4 == 0) {
    for (int i = static_cast<int>(rng() % 9); i > 0; --i)
      s.data.push_back(static_cast<uint8_t>(rng()));
  }

  std::vector<Bytes> exported;
  int k = static_cast<int>(rng() % (maxRecords + 1));
  for (int i = 0; i < k; ++i) {
    Bytes r = record(s.lookupOffset);
    uint32_t pick = rng() % 4;
    const std::vector<Bytes>& pool = pick == 0 || exported.empty() ? table : exported;
    if (pick < 3 && !pool.empty()) {
      // A key already there (stored or exported before), maybe changed after a
      // zero.
      const Bytes& from = pool[rng() % pool.size()];
      int fromAt = &pool == &table ? fieldOffset : s.lookupOffset;
      for (int j = 0; j < width; ++j) {
        r[static_cast<size_t>(s.lookupOffset + j)] = from[static_cast<size_t>(fromAt + j)];
        r[static_cast<size_t>(fieldOffset + j)] = from[static_cast<size_t>(fromAt + j)];
      }
      if (rng() % 3 == 0 && width > 0)
        r[static_cast<size_t>(fieldOffset + width - 1)] = KeyByte(rng);
    }
    exported.push_back(r);
  }
  int32_t claimed = static_cast<int32_t>(exported.size());
  uint32_t shape = rng() % 8;
  if (shape == 0) claimed += 3;                        // fewer records than counted
  if (shape == 1) claimed = std::max(0, claimed - 2);  // more records than counted
  int32_t exportSize = shape == 2 ? size + 1 : size;   // records of another size
  if (exportSize != size) {
    for (Bytes& r : exported) r.push_back(0);
  }
  s.exportFile = ExportFile(s.exportName, exportSize, claimed, exported);
  if (shape == 3 && s.exportFile.size() > 41) s.exportFile.pop_back();  // cut inside a record
  return s;
}

void WriteScenario(const Scenario& s) {
  testing_files::MakeFolders("database");
  for (const char* name : {"AIRPORT.DBD", "NAVAID.DBD", "MYTABLE.DBD", "XDBD", "AIRPORT.DBT",
                           "NAVAID.DBT", "MYTABLE.DBT", "XDBD.DBT", "XDBT"}) {
    std::remove((std::string("database/") + name).c_str());
  }
  WriteFile(s.dataFile, s.data);
  for (const auto& t : s.texts) WriteText(t.first, t.second);
  WriteFile("export.dex", s.exportFile);
}

// Runs the reference and the import on the same files and compares the data
// files: every byte but the modified time, which must be unchanged when the
// reference left it so and otherwise the time of the import.
void CompareWithReference(uint32_t seed, int maxRecords, bool durable = true) {
  SCOPED_TRACE("seed " + std::to_string(seed) + (durable ? "" : ", rewritten in place"));
  Scenario s = MakeScenario(seed, maxRecords);
  WriteScenario(s);
  int expectedResult = ReferenceImport("export.dex", s.lookupOffset);
  Bytes expected = ReadFile(s.dataFile);

  WriteScenario(s);
  int32_t before = static_cast<int32_t>(time(nullptr));
  DexImporter importer;
  importer.SetDurableTables(durable);
  int result = importer.ImportDex("export.dex");
  int32_t after = static_cast<int32_t>(time(nullptr));
  Bytes got = ReadFile(s.dataFile);

  EXPECT_EQ(result, expectedResult);
  ASSERT_EQ(got.size(), expected.size());
  if (Modified(expected) == kOldTime) {
    EXPECT_EQ(got, s.data);  // nothing changed: the file is as it was
  } else {
    EXPECT_GE(Modified(got), before);
    EXPECT_LE(Modified(got), after);
    memcpy(got.data() + 12, expected.data() + 12, 4);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ReadFile("export.dex"), s.exportFile);
  EXPECT_FALSE(Exists(s.dataFile + ".NEW"));
}

TEST(ImportDex, MatchesOneAtATimeOnSmallRandomTables) {
  TempFolder folder;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    CompareWithReference(seed, 24);
    if (HasFailure()) return;
  }
}

TEST(ImportDex, MatchesOneAtATimeOnLargerRandomTables) {
  TempFolder folder;
  for (uint32_t seed = 5001; seed <= 5012; ++seed) {
    CompareWithReference(seed, 3000);
    if (HasFailure()) return;
  }
}

// Scratch tables (the run's) are rewritten where they lie, from the end backwards:
// the same files as the procedure, whatever the mix of replaced, inserted and
// repeated keys, tables shorter than their export, and bytes past the records.
TEST(ImportDex, RewritingInPlaceMatchesOneAtATime) {
  TempFolder folder;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    CompareWithReference(seed, 24, false);
    if (HasFailure()) return;
  }
  for (uint32_t seed = 5001; seed <= 5012; ++seed) {
    CompareWithReference(seed, 3000 + static_cast<int>(seed % 4) * 8000, false);
    if (HasFailure()) return;
  }
}

// The one pass's merge, on the data file's bytes where they lie and never written,
// against the import on the file: the same bytes (the modified time aside), read at
// any offset and length; nothing at all where the import leaves the file as it was.
TEST(ImportDex, MergedDataHoldsTheBytesOfTheImportOnTheFile) {
  TempFolder folder;
  std::mt19937 rng(7);
  int merges = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Scenario s = MakeScenario(seed, seed % 40 == 0 ? 3000 : 24);
    // The pass reads one definition, for the lookup and the order alike.
    if (s.exportName == "XDBD") continue;
    WriteScenario(s);
    DexImporter importer;
    importer.SetDurableTables(false);
    importer.ImportDex("export.dex");
    const Bytes expected = ReadFile(s.dataFile);

    WriteScenario(s);
    platform::FileHandle data(s.dataFile, "rb");
    DbFileHeader stored;
    if (!ReadDataFileHeader(data.get(), &stored)) continue;  // the pass refuses it first
    platform::FileHandle exported("export.dex", "rb");
    ExportHeader header;
    if (!ReadExportHeader(exported.get(), &header)) continue;
    platform::FileHandle text(s.texts[0].first, "rt");
    DbDefinition definition;
    ReadDefinition(text.get(), &definition);
    const FileBytes bytes(data.get(), 0, static_cast<int64_t>(s.data.size()));
    std::unique_ptr<MergedData> merged;
    ApplyExportTo(exported.get(), header, bytes, definition, &merged);
    if (merged == nullptr) {
      EXPECT_EQ(expected, s.data);
      continue;
    }
    ++merges;
    ASSERT_EQ(merged->Size(), static_cast<int64_t>(expected.size()));
    Bytes whole(expected.size());
    ASSERT_EQ(merged->ReadAt(0, whole.data(), whole.size()), whole.size());
    Bytes clockAside = whole;
    memcpy(clockAside.data() + 12, expected.data() + 12, 4);
    EXPECT_EQ(clockAside, expected);
    for (int i = 0; i < 20; ++i) {
      const size_t at = rng() % expected.size();
      const size_t n = rng() % (expected.size() - at + 1);
      Bytes part(n);
      ASSERT_EQ(merged->ReadAt(static_cast<int64_t>(at), part.data(), n), n);
      EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + static_cast<long>(at)))
          << "at " << at << ", " << n << " bytes";
    }
    if (HasFailure()) return;
  }
  // Most scenarios change their table; the others check that nothing is merged.
  EXPECT_GT(merges, 150);
}

// A record of `size` random bytes whose key field (ten digits at offset 3, as the
// definitions of the tests below have it) holds `key`.
Bytes KeyedRecord(std::mt19937* rng, int size, uint32_t key) {
  Bytes r(static_cast<size_t>(size));
  for (uint8_t& b : r) b = static_cast<uint8_t>((*rng)());
  const std::string text = std::to_string(1000000000u + key);  // ten digits
  memcpy(r.data() + 3, text.data(), text.size());
  return r;
}

// A table of many pieces rewritten in place against the same import through a new
// file. Every piece gets replaced and inserted records. The export repeats keys and
// has new keys before the first and after the last; bytes lie past the records.
TEST(ImportDex, RewritingInPlaceAcrossManyPiecesMatchesANewFile) {
  TempFolder folder;
  std::mt19937 rng(99);
  constexpr int kSize = 40;
  auto record = [&](uint32_t key) { return KeyedRecord(&rng, kSize, key); };
  std::vector<Bytes> table;
  for (uint32_t k = 0; k < 60000; ++k) table.push_back(record(k * 4 + 2));
  Bytes data = DataFile(kSize, table);
  for (int i = 0; i < 37; ++i) data.push_back(static_cast<uint8_t>(i));  // past the records
  std::vector<Bytes> exported;
  for (int i = 0; i < 9000; ++i) {
    const uint32_t pick = rng() % 5;
    const uint32_t key = pick == 0   ? rng() % 60000 * 4 + 2                  // a stored key
                         : pick == 1 ? static_cast<uint32_t>(i % 40) * 4 + 3  // repeated
                         : pick == 2 ? 240000 + rng() % 1000                  // after the last
                                     : rng() % 240000;                        // anything
    exported.push_back(record(key));
  }
  exported.push_back(record(0));  // before the first
  const Bytes exportFile =
      ExportFile("OBSTRUCT.DBD", kSize, static_cast<int32_t>(exported.size()), exported);
  Bytes results[2];
  for (bool durable : {true, false}) {
    testing_files::MakeFolders("database");
    WriteFile("database/OBSTRUCT.DBD", data);
    WriteText("database/OBSTRUCT.DBT", Definition(3, 10));
    WriteFile("export.dex", exportFile);
    DexImporter importer;
    importer.SetDurableTables(durable);
    EXPECT_EQ(importer.ImportDex("export.dex"), TableObstruct);
    EXPECT_FALSE(importer.WriteFailed());
    results[durable ? 0 : 1] = ReadFile("database/OBSTRUCT.DBD");
    memset(results[durable ? 0 : 1].data() + 12, 0, 4);  // the modified time
  }
  EXPECT_GT(results[0].size(), data.size());
  EXPECT_EQ(results[1], results[0]);
}

// The stored records are read a few pieces ahead of the merge. A table found out of
// order only many pieces in must still be replayed from the start, as the
// procedure sees it, whether it is rewritten in place, through a new file or merged
// in memory.
TEST(ImportDex, TableOutOfOrderManyPiecesInMatchesOneAtATime) {
  TempFolder folder;
  std::mt19937 rng(5);
  constexpr int kSize = 40;
  auto record = [&](uint32_t key) { return KeyedRecord(&rng, kSize, key); };
  std::vector<Bytes> table;
  for (uint32_t k = 0; k < 60000; ++k) table.push_back(record(k * 4 + 2));
  std::swap(table[50000], table[50001]);
  const Bytes data = DataFile(kSize, table);
  std::vector<Bytes> exported;
  for (int i = 0; i < 3000; ++i) exported.push_back(record(rng() % 60000 * 4 + 2));
  for (uint32_t key : {0u, 200001u, 240009u}) exported.push_back(record(key));  // inserted
  const Bytes exportFile =
      ExportFile("OBSTRUCT.DBD", kSize, static_cast<int32_t>(exported.size()), exported);
  auto writeFiles = [&] {
    testing_files::MakeFolders("database");
    WriteFile("database/OBSTRUCT.DBD", data);
    WriteText("database/OBSTRUCT.DBT", Definition(3, 10));
    WriteFile("export.dex", exportFile);
  };
  writeFiles();
  EXPECT_EQ(ReferenceImport("export.dex", 3), TableObstruct);
  Bytes expected = ReadFile("database/OBSTRUCT.DBD");
  memset(expected.data() + 12, 0, 4);  // the modified time
  for (bool durable : {true, false}) {
    writeFiles();
    DexImporter importer;
    importer.SetDurableTables(durable);
    EXPECT_EQ(importer.ImportDex("export.dex"), TableObstruct);
    Bytes got = ReadFile("database/OBSTRUCT.DBD");
    memset(got.data() + 12, 0, 4);
    EXPECT_EQ(got, expected) << (durable ? "through a new file" : "in place");
  }
  writeFiles();
  platform::FileHandle file("database/OBSTRUCT.DBD", "rb");
  platform::FileHandle exportedFile("export.dex", "rb");
  ExportHeader header;
  ASSERT_TRUE(ReadExportHeader(exportedFile.get(), &header));
  platform::FileHandle text("database/OBSTRUCT.DBT", "rt");
  DbDefinition definition;
  ReadDefinition(text.get(), &definition);
  const FileBytes bytes(file.get(), 0, static_cast<int64_t>(data.size()));
  std::unique_ptr<MergedData> merged;
  EXPECT_EQ(ApplyExportTo(exportedFile.get(), header, bytes, definition, &merged),
            ExportApplied::kApplied);
  ASSERT_NE(merged, nullptr);
  Bytes whole(static_cast<size_t>(merged->Size()));
  ASSERT_EQ(merged->ReadAt(0, whole.data(), whole.size()), whole.size());
  memset(whole.data() + 12, 0, 4);
  EXPECT_EQ(whole, expected) << "merged in memory";
}

// Records each part of the merge takes, part by part.
struct PartsTaken : RecordsTaken {
  size_t recordSize = 0;
  std::vector<Bytes> parts;
  void Start(size_t count) override { parts.assign(count, Bytes()); }
  void Taken(size_t part, const uint8_t* records, size_t count) override {
    parts[part].insert(parts[part].end(), records, records + count * recordSize);
  }
};

// A large table is merged in parts at once, each from where the part before it ends.
// Whatever the number of parts, the merged table is the one merge's: with records
// replaced, ignored (equal as text only) and inserted on both sides of every place a
// part could start, and tables that break their order at a part's first record or
// inside a part. The records each part takes, one part after the other, are the new
// table's records.
TEST(ImportDex, MergeInPartsMatchesTheMergeInOne) {
  TempFolder folder;
  std::mt19937 rng(41);
  constexpr int kSize = 40;
  constexpr uint32_t kStored = 60000;
  // Ten digits of key, a zero byte, then a byte that only the whole width compares
  // (of a key 12 or 20 bytes wide, compared as numbers or as texts).
  auto record = [&](uint32_t key, uint8_t past) {
    Bytes r = KeyedRecord(&rng, kSize, key);
    memset(r.data() + 13, 0, 10);
    r[14] = past;
    return r;
  };
  std::vector<Bytes> ascending;
  for (uint32_t k = 0; k < kStored; ++k) ascending.push_back(record(k * 4 + 2, 7));
  std::vector<Bytes> exported;
  for (uint32_t i = 0; i < kStored; i += 500) {
    for (uint32_t j : {i - 1, i, i + 1}) {
      if (j >= kStored) continue;
      const uint32_t key = j * 4 + 2;
      exported.push_back(record(key, 7));      // replaces
      exported.push_back(record(key, 9));      // equal as text only: ignored
      exported.push_back(record(key - 1, 1));  // inserted before
      exported.push_back(record(key + 1, 1));  // inserted after
      exported.push_back(record(key + 1, 1));  // then replaces the one inserted
    }
  }
  exported.push_back(record(0, 0));                // before the first
  exported.push_back(record(kStored * 4 + 9, 0));  // after the last
  std::shuffle(exported.begin(), exported.end(), rng);
  const Bytes exportFile =
      ExportFile("OBSTRUCT.DBD", kSize, static_cast<int32_t>(exported.size()), exported);

  struct Case {
    const char* name;
    uint32_t swapped;  // this record and the next one change places; 0 for none
    bool repeated;     // the record at `swapped` takes the key of the one before
  };
  const Case kCases[] = {
      {"ascending", 0, false},
      {"out of order at a part's first record", 29999, false},
      {"out of order inside a part", 12345, false},
      {"a key repeated across parts", 30000, true},
  };
  for (const int width : {12, 20}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + ", key of " + std::to_string(width) + " bytes");
      std::vector<Bytes> table = ascending;
      if (c.repeated) {
        memcpy(table[c.swapped].data() + 3, table[c.swapped - 1].data() + 3, 10);
      } else if (c.swapped > 0) {
        std::swap(table[c.swapped], table[c.swapped + 1]);
      }
      WriteFile("table.dbd", DataFile(kSize, table));
      WriteFile("export.dex", exportFile);
      Bytes results[3];
      const unsigned kThreads[] = {1, 2, 4};
      for (int t = 0; t < 3; ++t) {
        platform::SetThreadsForTests(kThreads[t]);
        platform::FileHandle data("table.dbd", "rb");
        platform::FileHandle exportedFile("export.dex", "rb");
        ExportHeader header;
        ASSERT_TRUE(ReadExportHeader(exportedFile.get(), &header));
        DbDefinition definition;
        definition.fields[0].offset = 3;
        definition.fields[0].width = width;
        const FileBytes bytes(data.get(), 0, platform::FileSize(data.get()));
        std::unique_ptr<MergedData> merged;
        PartsTaken taken;
        taken.recordSize = kSize;
        EXPECT_EQ(ApplyExportTo(exportedFile.get(), header, bytes, definition, &merged, &taken),
                  ExportApplied::kApplied);
        platform::SetThreadsForTests(0);
        ASSERT_NE(merged, nullptr);
        Bytes& whole = results[t];
        whole.resize(static_cast<size_t>(merged->Size()));
        ASSERT_EQ(merged->ReadAt(0, whole.data(), whole.size()), whole.size());
        memset(whole.data() + 12, 0, 4);  // the modified time
        Bytes joined;
        for (const Bytes& part : taken.parts) joined.insert(joined.end(), part.begin(), part.end());
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), whole.begin() + 56, whole.end()))
            << kThreads[t] << " threads: the records taken are not the table's";
        EXPECT_EQ(joined.size() + 56, whole.size());
      }
      EXPECT_GT(results[0].size(), DataFile(kSize, table).size());
      EXPECT_EQ(results[1], results[0]);
      EXPECT_EQ(results[2], results[0]);
    }
  }
}

// Fixed files for the cases below: AIRPORT.DBD with records of 6 bytes, key 4
// bytes at offset 1.
class ImportDexTest : public ::testing::Test {
 protected:
  static Bytes R(const char* key, uint8_t payload) {
    Bytes r(6, 0);
    r[0] = payload;
    memcpy(r.data() + 1, key, strnlen(key, 4));
    r[5] = payload;
    return r;
  }
  void SetUp() override {
    testing_files::MakeFolders("database");
    original_ = DataFile(6, {R("BBBB", 1), R("DDDD", 2), R("FFFF", 3)});
    WriteFile("database/AIRPORT.DBD", original_);
    WriteText("database/AIRPORT.DBT", Definition(1, 4));
  }
  int Import(const Bytes& exportFile) {
    WriteFile("export.dex", exportFile);
    return importer_.ImportDex("export.dex");
  }
  Bytes Data() { return ReadFile("database/AIRPORT.DBD"); }
  std::vector<Bytes> Rows() { return Records(Data(), 6); }

  TempFolder folder_;
  Bytes original_;
  DexImporter importer_;
};

TEST_F(ImportDexTest, ReplacesExistingAndInsertsNewKeysInOrder) {
  EXPECT_EQ(Import(ExportFile("AIRPORT.DBD", 6, 3, {R("DDDD", 9), R("AAAA", 8), R("EEEE", 7)})),
            TableAirport);
  EXPECT_EQ(Rows(), (std::vector<Bytes>{R("AAAA", 8), R("BBBB", 1), R("DDDD", 9), R("EEEE", 7),
                                        R("FFFF", 3)}));
  EXPECT_EQ(Count(Data()), 5);
  EXPECT_EQ(importer_.header().itemSize, 6);
  EXPECT_EQ(importer_.definition().fields[0].offset, 1);
}

TEST_F(ImportDexTest, SameNewKeyTwiceKeepsTheLaterRecord) {
  EXPECT_EQ(Import(ExportFile("AIRPORT.DBD", 6, 2, {R("CCCC", 1), R("CCCC", 2)})), TableAirport);
  EXPECT_EQ(Rows(), (std::vector<Bytes>{R("BBBB", 1), R("CCCC", 2), R("DDDD", 2), R("FFFF", 3)}));
}

TEST_F(ImportDexTest, ZeroRecordsChangeNothingButNameTheTable) {
  EXPECT_EQ(Import(ExportFile("AIRPORT.DBD", 6, 0, {})), TableAirport);
  EXPECT_EQ(Data(), original_);
}

TEST_F(ImportDexTest, KeyEqualAsTextOnlyLeavesTheFileUntouched) {
  Bytes r = R("DD", 5);
  r[4] = 'x';  // "DD\0x": equal to "DD" as text, different byte for byte
  WriteFile("database/AIRPORT.DBD", DataFile(6, {R("BBBB", 1), R("DD", 2)}));
  Bytes before = Data();
  EXPECT_EQ(Import(ExportFile("AIRPORT.DBD", 6, 1, {r})), TableAirport);
  EXPECT_EQ(Data(), before);
}

TEST_F(ImportDexTest, LowerCaseNameIsUpperCased) {
  EXPECT_EQ(Import(ExportFile("airport.dbd", 6, 1, {R("CCCC", 4)})), TableAirport);
  EXPECT_EQ(Count(Data()), 4);
}

TEST_F(ImportDexTest, TableOfNoKnownNameIsImportedWithResultZero) {
  WriteFile("database/MYTABLE.DBD", original_);
  WriteText("database/MYTABLE.DBT", Definition(1, 4));
  EXPECT_EQ(Import(ExportFile("MYTABLE.DBD", 6, 1, {R("CCCC", 4)})), 0);
  EXPECT_EQ(Count(ReadFile("database/MYTABLE.DBD")), 4);
}

TEST_F(ImportDexTest, ShortExportAppliesTheRecordsPresent) {
  Bytes e = ExportFile("AIRPORT.DBD", 6, 5, {R("AAAA", 1), R("CCCC", 2), R("EEEE", 3)});
  e.resize(e.size() - 2);  // the third record is cut
  EXPECT_EQ(Import(e), TableAirport);
  EXPECT_EQ(Rows(), (std::vector<Bytes>{R("AAAA", 1), R("BBBB", 1), R("CCCC", 2), R("DDDD", 2),
                                        R("FFFF", 3)}));
}

TEST_F(ImportDexTest, RecordsOfAnotherSizeChangeNothing) {
  for (int32_t size : {5, 7, 0, -6}) {
    SCOPED_TRACE(size);
    Bytes e = ExportFile("AIRPORT.DBD", size, 2, {R("AAAA", 1), R("CCCC", 2)});
    EXPECT_EQ(Import(e), TableAirport);
    EXPECT_EQ(Data(), original_);
  }
}

TEST_F(ImportDexTest, FailuresReturnZeroAndTouchNothing) {
  struct Case {
    const char* name;
    Bytes exportFile;        // empty: no export file
    const char* definition;  // written over AIRPORT.DBT; null: removed
  } cases[] = {
      {"no export file", {}, "keep"},
      {"short header", Bytes(39, 'A'), "keep"},
      {"name without terminator", ExportFile(std::string(32, 'A'), 6, 1, {R("CCCC", 1)}), "keep"},
      {"missing data file", ExportFile("RUNWAY.DBD", 6, 1, {R("CCCC", 1)}), "keep"},
      {"missing definition", ExportFile("AIRPORT.DBD", 6, 1, {R("CCCC", 1)}), nullptr},
      {"key outside the record", ExportFile("AIRPORT.DBD", 6, 1, {R("CCCC", 1)}),
       "1\nakey,3,4,C\n"},
      {"negative key offset", ExportFile("AIRPORT.DBD", 6, 1, {R("CCCC", 1)}), "1\nakey,-1,4,C\n"},
      {"negative key width", ExportFile("AIRPORT.DBD", 6, 1, {R("CCCC", 1)}), "1\nakey,1,-4,C\n"},
      {"parent folder", ExportFile("..\\AIRPORT.DBD", 6, 1, {R("CCCC", 1)}), "keep"},
      {"slash", ExportFile("database/AIRPORT.DBD", 6, 1, {R("CCCC", 1)}), "keep"},
      {"drive", ExportFile("C:AIRPORT.DBD", 6, 1, {R("CCCC", 1)}), "keep"},
      {"empty name", ExportFile("", 6, 1, {R("CCCC", 1)}), "keep"},
  };
  WriteFile("AIRPORT.DBD",
            original_);  // what a name leaving the folder would reach
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_files::Run("rm -f export.dex");
    if (c.definition == nullptr) {
      testing_files::Run("rm -f database/AIRPORT.DBT");
    } else if (strcmp(c.definition, "keep") != 0) {
      WriteText("database/AIRPORT.DBT", c.definition);
    }
    if (!c.exportFile.empty()) WriteFile("export.dex", c.exportFile);
    EXPECT_EQ(importer_.ImportDex("export.dex"), 0);
    EXPECT_EQ(Data(), original_);
    EXPECT_EQ(ReadFile("AIRPORT.DBD"), original_);
    EXPECT_FALSE(Exists("database/RUNWAY.DBD"));
    WriteText("database/AIRPORT.DBT", Definition(1, 4));
  }
}

TEST_F(ImportDexTest, NewFileThatCannotBeWrittenLeavesTheTableAsItWas) {
  testing_files::MakeFolders("database/AIRPORT.DBD.NEW");  // in the way of the new file
  EXPECT_EQ(Import(ExportFile("AIRPORT.DBD", 6, 1, {R("AAAA", 7)})), 0);
  EXPECT_EQ(Data(), original_);
  testing_files::Run("rmdir database/AIRPORT.DBD.NEW");
  EXPECT_EQ(Import(ExportFile("AIRPORT.DBD", 6, 1, {R("AAAA", 7)})), TableAirport);
  EXPECT_EQ(Count(Data()), 4);
  EXPECT_FALSE(Exists("database/AIRPORT.DBD.NEW"));
}

TEST_F(ImportDexTest, BytesBeyondTheRecordsStayWhereTheyLie) {
  Bytes file = original_;
  for (int i = 0; i < 10; ++i) file.push_back(static_cast<uint8_t>(0xe0 + i));
  WriteFile("database/AIRPORT.DBD", file);
  EXPECT_EQ(Import(ExportFile("AIRPORT.DBD", 6, 1, {R("AAAA", 7)})), TableAirport);
  Bytes got = Data();
  ASSERT_EQ(got.size(),
            file.size());  // the new record covers six of the ten bytes
  EXPECT_EQ(Bytes(got.end() - 4, got.end()), (Bytes{0xe6, 0xe7, 0xe8, 0xe9}));
  EXPECT_EQ(Records(got, 6)[0], R("AAAA", 7));
}

TEST_F(ImportDexTest, ModifiedTimeIsTheTimeOfTheImport) {
  int32_t before = static_cast<int32_t>(time(nullptr));
  EXPECT_EQ(Import(ExportFile("AIRPORT.DBD", 6, 1, {R("DDDD", 2)})),
            TableAirport);  // same bytes
  int32_t after = static_cast<int32_t>(time(nullptr));
  Bytes got = Data();
  EXPECT_GE(Modified(got), before);
  EXPECT_LE(Modified(got), after);
  memcpy(got.data() + 12, original_.data() + 12, 4);
  EXPECT_EQ(got, original_);
}

TEST_F(ImportDexTest, LoadDefinitionReadsTheDbtBesideThePath) {
  EXPECT_TRUE(importer_.LoadDefinition("database\\AIRPORT.tpl"));
  EXPECT_EQ(importer_.definition().fields[0].offset, 1);
  EXPECT_TRUE(importer_.LoadDefinition("database\\AIRPORT"));
  EXPECT_EQ(importer_.definition().count, 2);
  EXPECT_FALSE(importer_.LoadDefinition("database\\NOTHING.DBD"));
  EXPECT_EQ(importer_.definition().count, 0);
}

// The definition beside a path replaces the file name's extension, as the index
// builders do; a dot in a folder's name is no extension.
TEST_F(ImportDexTest, LoadDefinitionTakesNoExtensionFromAFolder) {
  testing_files::MakeFolders("tables.old");
  WriteText("tables.old/AIRPORT.DBT", Definition(1, 4));
  EXPECT_TRUE(importer_.LoadDefinition("tables.old\\AIRPORT"));
  EXPECT_EQ(importer_.definition().count, 2);
}

TEST_F(ImportDexTest, OpenTableNeedsDataAndDefinition) {
  EXPECT_TRUE(importer_.OpenTable("database\\AIRPORT.DBD", "database\\AIRPORT.tpl"));
  EXPECT_EQ(importer_.header().count, 3);
  importer_.CloseTable();
  importer_.CloseTable();
  EXPECT_FALSE(importer_.OpenTable("database\\RUNWAY.DBD", "database\\AIRPORT.tpl"));
  EXPECT_FALSE(importer_.OpenTable("database\\AIRPORT.DBD", "database\\RUNWAY.tpl"));
  WriteFile("database/AIRPORT.DBD", DataFile(6, {R("AAAA", 1)}, 9));
  EXPECT_FALSE(importer_.OpenTable("database\\AIRPORT.DBD", "database\\AIRPORT.tpl"));
}

TEST(ChangeFlags, NamesWithoutExtensionGiveTheirFlag) {
  struct Case {
    const char* file;
    int flag;
  } cases[] = {{"AIRPORT.DBD", 0x01},  {"RUNWAY.DBD", 0x02}, {"COMM.DBD", 0x04},
               {"ILS.DBD", 0x08},      {"NAVAID.DBD", 0x10}, {"WAYPOINT.DBD", 0x40},
               {"OBSTRUCT.DBD", 0x80}, {"OBSTRUCT", 0x80},   {"AIRPORT.X.DBD", 0},
               {"airport.dbd", 0},     {"MYTABLE.DBD", 0},   {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(ChangeFlagForTableFile(c.file), c.flag) << c.file;
  EXPECT_EQ(ChangeFlagForName(nullptr), 0);
  EXPECT_EQ(ChangeFlags::TableIls, 0x08);
}

TEST(ExportHeaderRead, ShortFileGivesNoHeader) {
  Bytes full = ExportFile("AIRPORT.DBD", 120, 7, {});
  for (size_t size : {size_t{0}, size_t{20}, size_t{39}, size_t{40}}) {
    SCOPED_TRACE(size);
    FILE* f = tmpfile();
    fwrite(full.data(), 1, size, f);
    rewind(f);
    ExportHeader h;
    bool read = ReadExportHeader(f, &h);
    fclose(f);
    EXPECT_EQ(read, size == 40);
    EXPECT_STREQ(h.tableName, size == 40 ? "AIRPORT.DBD" : "");
    EXPECT_EQ(h.recordSize, size == 40 ? 120 : 0);
    EXPECT_EQ(h.recordCount, size == 40 ? 7 : 0);
  }
  ExportHeader h = ExportHeader::Decode(ExportFile(std::string(32, 'A'), 1, 2, {}).data());
  EXPECT_FALSE(h.HasTerminatedName());
  uint8_t bytes[40];
  h.Encode(bytes);
  EXPECT_EQ(Bytes(bytes, bytes + 40), ExportFile(std::string(32, 'A'), 1, 2, {}));
}

}  // namespace
