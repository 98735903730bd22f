// The table object one record at a time: lookups, insertions in key order with and
// without duplicates, in-place updates, the current record, the naming of its files
// and what it does with damaged or missing files.

#include "navdb/db_table.h"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/navdb_table/table_files.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using namespace table_files;
using testing_files::ReadFile;
using testing_files::TempFolder;
using testing_files::WriteFile;
using testing_files::WriteText;

// Records of 4 bytes: a 3-byte key and a payload byte.
Bytes R(const char* key, uint8_t payload) {
  Bytes r(4, 0);
  // A key shorter than three characters is padded with zeros and a longer one is cut, so the
  // payload stays at byte 3.
  memcpy(r.data(), key, strnlen(key, 3));
  r[3] = payload;
  return r;
}
// Builds keys that hold a zero byte with more behind it, which R cannot do because it stops at the
// first zero.
Bytes R3(uint8_t a, uint8_t b, uint8_t c, uint8_t payload) { return Bytes{a, b, c, payload}; }

// GoogleTest makes a new fixture for each test, and folder_ is constructed before SetUp makes
// "database", so one test's tables do not reach the next.
class DbTableTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_files::MakeFolders("database"); }
  // Replaces both files, so a loop can call it once per case. It writes no index.
  void Table(const std::vector<Bytes>& records, const std::string& name = "TAB") {
    WriteFile("database/" + name + ".DBD", DataFile(4, records));
    WriteText("database/" + name + ".DBT", Definition(0, 3));
  }
  // Reads the file from disk, so the tests call it after Close or after the table has gone out of
  // scope.
  Bytes Data(const std::string& name = "TAB") { return ReadFile("database/" + name + ".DBD"); }
  TempFolder folder_;
};

TEST_F(DbTableTest, EmptyTableFindsNothingAndTakesFirstInsertAtOffset56) {
  Table({});
  DbTable t("tab", "r+b");
  ASSERT_TRUE(t.IsOpen());
  // The nines show whether a lookup that fails leaves the caller's buffer alone.
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_FALSE(t.FindByKey(R("ABC", 0).data(), out, 4));
  // Records are numbered from 1 here, and 0 means that none is current.
  EXPECT_EQ(t.CurrentRecord(), 0);
  EXPECT_EQ(out[0], 9);
  int32_t before = static_cast<int32_t>(time(nullptr));
  t.Insert(R("ABC", 1).data(), 4, false);
  EXPECT_EQ(t.CurrentRecord(), 1);
  EXPECT_EQ(t.header().count, 1);
  t.Close();
  Bytes d = Data();
  // The 56-byte header and one record of 4.
  ASSERT_EQ(d.size(), 60u);
  EXPECT_EQ(Bytes(d.begin() + 56, d.end()), R("ABC", 1));
  EXPECT_EQ(Count(d), 1);
  EXPECT_GE(Modified(d), before);
  EXPECT_EQ(d[30], 0x5a);  // reserved header bytes kept
  EXPECT_EQ(d[55], 0xa5);
}

TEST_F(DbTableTest, InsertsLandInKeyOrder) {
  struct Case {
    const char* name;
    const char* key;
    int position;  // 0-based place of the new record
  } cases[] = {{"front", "AAA", 0}, {"middle", "BBC", 2}, {"end", "ZZZ", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> records = {R("BBA", 1), R("BBB", 2), R("BBD", 3), R("BBE", 4)};
    Table(records);
    DbTable t("TAB.DBD", "r+b");
    t.Insert(R(c.key, 9).data(), 4, false);
    // The position in the case counts from 0 and the current record from 1.
    EXPECT_EQ(t.CurrentRecord(), c.position + 1);
    t.Close();
    // Repeats the insertion on the list in memory, so the whole file can be compared, header
    // included. Position 4 is the end of the list, where insert appends.
    records.insert(records.begin() + c.position, R(c.key, 9));
    Bytes expected = DataFile(4, records);
    Bytes got = Data();
    ASSERT_EQ(got.size(), expected.size());
    memcpy(expected.data() + 12, got.data() + 12, 4);  // the modified time is checked elsewhere
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Count(Data()), 5);
  }
}

TEST_F(DbTableTest, InsertMovesMoreThanOnePieceOfRecords) {
  // 2000 records of 4 bytes behind the insertion point: the move spans pieces.
  std::vector<Bytes> records;
  // Second and third bytes run from 1 to 10 and from 1 to 200, so no key holds a zero: i = 199
  // gives 1, 200 and i = 200 gives 2, 1. The new key starts with 'A' and the others with 'B', so
  // the first byte settles each comparison.
  for (int i = 0; i < 2000; ++i) {
    records.push_back(R3('B', static_cast<uint8_t>(1 + i / 200), static_cast<uint8_t>(1 + i % 200),
                         static_cast<uint8_t>(i)));
  }
  Table(records);
  DbTable t("TAB", "r+b");
  t.Insert(R("A", 7).data(), 4, false);
  t.Close();
  records.insert(records.begin(), R("A", 7));
  EXPECT_EQ(Records(Data(), 4), records);
}

// A refusal leaves no current record and an untouched file. When duplicates are allowed, the new
// record takes the place of the equal one it met, number 2, and the old BBB moves behind it.
TEST_F(DbTableTest, DuplicateKeyIsRefusedUnlessAllowed) {
  std::vector<Bytes> records = {R("AAA", 1), R("BBB", 2), R("CCC", 3)};
  Table(records);
  {
    DbTable t("TAB", "r+b");
    t.Insert(R("BBB", 9).data(), 4, false);
    EXPECT_EQ(t.CurrentRecord(), 0);
  }
  EXPECT_EQ(Data(), DataFile(4, records));  // not even the modified time
  {
    DbTable t("TAB", "r+b");
    t.Insert(R("BBB", 9).data(), 4, true);
    EXPECT_EQ(t.CurrentRecord(), 2);
  }
  EXPECT_EQ(Records(Data(), 4),
            (std::vector<Bytes>{R("AAA", 1), R("BBB", 9), R("BBB", 2), R("CCC", 3)}));
}

// With five records the first probe is (0 + 4) / 2 = 2. Since it is already equal, the search ends
// there and does not look for the first or last of the run.
TEST_F(DbTableTest, DuplicateGoesInFrontOfTheProbedRecord) {
  // Five equal keys: the first probe (record 2) is equal, so the new one goes there.
  std::vector<Bytes> records;
  for (uint8_t i = 0; i < 5; ++i) records.push_back(R("KKK", i));
  Table(records);
  {
    DbTable t("TAB", "r+b");
    t.Insert(R("KKK", 9).data(), 4, true);
  }
  records.insert(records.begin() + 2, R("KKK", 9));
  EXPECT_EQ(Records(Data(), 4), records);
}

// UpdateCurrent does not check that the lookup succeeded or that the key matches, so a caller must
// test the result of FindByKey before updating, or it overwrites a neighbour.
TEST_F(DbTableTest, FailedLookupLeavesLastProbedRecordCurrent) {
  Table({R("AAA", 1), R("BBB", 2), R("CCC", 3), R("DDD", 4), R("EEE", 5)});
  DbTable t("TAB", "r+b");
  uint8_t out[4];
  // Probes 2 (CCC), then 3 (DDD), then 4 (EEE).
  EXPECT_FALSE(t.FindByKey(R("DZZ", 0).data(), out, 4));
  EXPECT_EQ(t.CurrentRecord(), 5);
  t.UpdateCurrent(R("XXX", 8).data(), 4);  // overwrites the last probed record
  t.Close();
  EXPECT_EQ(Records(Data(), 4)[4], R("XXX", 8));
}

TEST_F(DbTableTest, FoundRecordIsCopiedAndUpdatedInPlace) {
  Table({R("AAA", 1), R("BBB", 2), R("CCC", 3)});
  DbTable t("TAB", "r+b");
  // Twice the size of a record; the sevens must survive, since the copy stops at the record's four
  // bytes.
  uint8_t out[8] = {0, 0, 0, 0, 7, 7, 7, 7};
  ASSERT_TRUE(t.FindByKey(R("CCC", 0).data(), out, 8));  // at most a record is copied
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{'C', 'C', 'C', 3, 7, 7, 7, 7}));
  EXPECT_EQ(t.CurrentRecord(), 3);
  t.UpdateCurrent(R("CCC", 9).data(), 5);  // wrong length: ignored
  t.UpdateCurrent(R("CCC", 9).data(), 4);
  EXPECT_EQ(t.header().count, 3);
  t.Close();
  EXPECT_EQ(Records(Data(), 4), (std::vector<Bytes>{R("AAA", 1), R("BBB", 2), R("CCC", 9)}));
  // An update in place renews the modified time although the count stays the same.
  EXPECT_NE(Modified(Data()), kOldTime);
}

// Two comparisons are at work. FindByKey looks at all three key bytes, so the byte behind the zero
// matters; the duplicate check of Insert stops at the zero, so the same key counts as already
// present. A key can therefore be missing for a lookup and still be refused.
TEST_F(DbTableTest, KeysEqualAsTextDifferAfterTheTerminator) {
  Table({R3('A', 0, 'x', 1), R3('B', 0, 0, 2)});
  DbTable t("TAB", "r+b");
  uint8_t out[4];
  EXPECT_FALSE(t.FindByKey(R3('A', 0, 'y', 0).data(), out, 4));  // whole width differs
  EXPECT_TRUE(t.FindByKey(R3('A', 0, 'x', 0).data(), out, 4));
  t.Insert(R3('A', 0, 'y', 5).data(), 4, false);  // equal as text: nothing
  EXPECT_EQ(t.header().count, 2);
  t.Close();
  // A refused insertion does not even renew the time.
  EXPECT_EQ(Modified(Data()), kOldTime);
}

// Three bytes offered to a table of four: neither the count nor the current record changes.
TEST_F(DbTableTest, RecordOfWrongLengthIsNotInserted) {
  Table({R("AAA", 1)});
  DbTable t("TAB", "r+b");
  t.Insert(R("BBB", 1).data(), 3, false);
  EXPECT_EQ(t.header().count, 1);
  EXPECT_EQ(t.CurrentRecord(), 0);
}

TEST_F(DbTableTest, NamesWithAndWithoutExtensionFindTheSameFiles) {
  WriteFile("database/AIRPORT.DBD", DataFile(4, {R("AAA", 1)}));
  WriteText("database/AIRPORT.DBT", "1\nakey,0,3,C,Key\n");
  Bytes index(68, 0);
  memcpy(index.data(), "indx", 4);
  // The low byte of the number at 64, where an index header holds its key width.
  index[64] = 3;
  WriteFile("database/AIRPORT.DBI", index);
  for (const char* name : {"airport", "AIRPORT.DBD", "Airport.dbd"}) {
    SCOPED_TRACE(name);
    // The cast gives both list elements the same type; a bare nullptr beside a string would not
    // let the compiler deduce one.
    for (const char* mode : {static_cast<const char*>(nullptr), "r+b"}) {
      DbTable t(name, mode);
      ASSERT_TRUE(t.IsOpen());
      EXPECT_EQ(t.header().itemSize, 4);
      EXPECT_EQ(t.definition().count, 1);
      EXPECT_EQ(std::string(t.definition().fields[0].tag.text), "akey");
      EXPECT_EQ(memcmp(t.indexHeader(), index.data(), 68), 0);
    }
  }
  EXPECT_EQ(DbTable::DataFileName("airport"), "AIRPORT.DBD");
  EXPECT_EQ(DbTable::DataFileName("x.dbd"), "X.DBD");
  EXPECT_EQ(DbTable::DataFileName("ab"), "AB.DBD");
  EXPECT_EQ(DbTable::DefinitionFileName("AIRPORT.DBD"), "AIRPORT.DBT");
  // Just the last extension is exchanged; an earlier one stays part of the name.
  EXPECT_EQ(DbTable::DefinitionFileName("AIRPORT.DBT.DBD"), "AIRPORT.DBT.DBT");
  EXPECT_EQ(DbTable::MainIndexFileName("AIRPORT.DBD"), "AIRPORT.DBI");
}

TEST_F(DbTableTest, MissingIndexAndDefinitionAreNotErrors) {
  WriteFile("database/TAB.DBD", DataFile(4, {R("AAA", 1)}));
  DbTable t("TAB", nullptr);
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(t.definition().count, 0);
  // An attached index would begin with "indx", so a zero first byte tells that no header was
  // loaded.
  EXPECT_EQ(t.indexHeader()[0], 0);
  // Naming an index that does not exist leaves the header zero as well.
  t.AttachIndex("nothing");
  EXPECT_EQ(t.indexHeader()[0], 0);
}

TEST_F(DbTableTest, ReadOnlyTableIsNeverWritten) {
  std::vector<Bytes> records = {R("AAA", 1), R("CCC", 3)};
  Table(records);
  {
    DbTable t("TAB", nullptr);
    ASSERT_TRUE(t.IsOpen());
    t.Insert(R("BBB", 2).data(), 4, false);
    uint8_t out[4];
    // The successful lookup makes a record current, so the update that follows has a target and
    // must be stopped by the read-only mode alone.
    ASSERT_TRUE(t.FindByKey(R("AAA", 0).data(), out, 4));
    t.UpdateCurrent(R("AAA", 9).data(), 4);
  }
  EXPECT_EQ(Data(), DataFile(4, records));
}

// The cases cover a file too short for its header, record sizes and counts that cannot be, and
// counts that promise more than the file holds. In each, the table stays closed with a zero
// header, and the calls that follow must leave the file as it was.
TEST_F(DbTableTest, UnopenedOrDamagedTableReadsZeroAndChangesNothing) {
  struct Case {
    const char* name;
    Bytes file;  // empty: no data file
  } cases[] = {
      {"missing", {}},
      {"short header", Bytes(30, 1)},
      {"record size 0", DataFile(0, {})},
      {"negative record size", DataFile(-4, {})},
      {"count beyond the file", DataFile(4, {R("AAA", 1)}, 2)},
      {"negative count", DataFile(4, {}, -1 - 0x10)},
      {"huge record size", DataFile(0x7fffffff, {}, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the previous case's file, since a case with empty bytes writes none.
    testing_files::Run("rm -f database/TAB.DBD");
    if (!c.file.empty()) WriteFile("database/TAB.DBD", c.file);
    {
      DbTable t("TAB", "r+b");
      EXPECT_FALSE(t.IsOpen());
      EXPECT_EQ(t.header().itemSize, 0);
      EXPECT_EQ(t.header().count, 0);
      uint8_t out[4];
      EXPECT_FALSE(t.FindByKey(R("AAA", 0).data(), out, 4));
      t.Insert(R("AAA", 1).data(), 4, false);
      // The header of a closed table says record size 0, so a length of 0 matches it; a check of
      // the length alone would let this call and the update below go on.
      t.Insert(R("AAA", 1).data(), 0, false);
      t.UpdateCurrent(R("AAA", 1).data(), 0);
      t.Close();
      // A second Close must do nothing.
      t.Close();
    }
    bool exists = false;
    Bytes after = ReadFile("database/TAB.DBD", &exists);
    // Opening a missing table must not create its file.
    EXPECT_EQ(exists, !c.file.empty());
    EXPECT_EQ(after, c.file);
  }
}

TEST_F(DbTableTest, KeyFieldOutsideTheRecordIsNeverCompared) {
  // In a record of 4 bytes, offset 2 with width 3 would reach byte 5; the other two have a
  // negative offset and a negative width.
  for (const char* definition : {"1\nkkey,2,3,C\n", "1\nkkey,-1,2,C\n", "1\nkkey,0,-2,C\n"}) {
    SCOPED_TRACE(definition);
    std::vector<Bytes> records = {R("AAA", 1)};
    WriteFile("database/TAB.DBD", DataFile(4, records));
    WriteText("database/TAB.DBT", definition);
    DbTable t("TAB", "r+b");
    // A bad key field does not keep the table from opening; lookups then find nothing and
    // insertions change nothing.
    ASSERT_TRUE(t.IsOpen());
    uint8_t out[4];
    EXPECT_FALSE(t.FindByKey(R("AAA", 0).data(), out, 4));
    t.Insert(R("BBB", 2).data(), 4, false);
    t.Close();
    EXPECT_EQ(Data(), DataFile(4, records));
  }
}

}  // namespace
