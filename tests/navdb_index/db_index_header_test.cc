// The 68-byte index header and the entries, byte by byte.

#include "navdb/db_index_header.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/navdb_index/index_reference.h"

using namespace teskar;

namespace {

using index_reference::GetI32;

TEST(DbIndexHeader, NewHeaderLayout) {
  uint8_t bytes[kDbIndexHeaderSize];
  // The fill makes a byte that Encode skips show up as 0xAA where `expected` has zero, so the
  // unused fields are checked too.
  memset(bytes, 0xAA, sizeof bytes);
  DbIndexHeader::ForNewIndex(DbTag("anam"), 'C', 30, 1234567890).Encode(bytes);
  uint8_t expected[kDbIndexHeaderSize] = {};
  memcpy(expected, "indx", 4);
  index_reference::PutI32(expected + 8, 1);
  index_reference::PutI32(expected + 12, 1234567890);
  // An entry is the key and its 4-byte position: 30 + 4 = 34.
  index_reference::PutI32(expected + 20, 34);
  memcpy(expected + 56, "anam", 4);
  expected[61] = 'C';
  index_reference::PutI32(expected + 64, 30);
  EXPECT_EQ(0, memcmp(bytes, expected, sizeof bytes));
}

// Arbitrary bytes, not a valid header, show that Decode neither rejects nor tidies anything and
// that bytes without a named field survive the round trip. The fixed seed makes a failing round
// repeatable.
TEST(DbIndexHeader, DecodeThenEncodeKeepsEveryByte) {
  std::mt19937 random(3);
  for (int round = 0; round < 50; ++round) {
    uint8_t bytes[kDbIndexHeaderSize];
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const DbIndexHeader header = DbIndexHeader::Decode(bytes);
    EXPECT_EQ(header.file.count, GetI32(bytes + 16));
    EXPECT_EQ(header.file.itemSize, GetI32(bytes + 20));
    EXPECT_EQ(header.keyWidth, GetI32(bytes + 64));
    // Compared as an unsigned byte, because in a signed char values from 0x80 up would be
    // negative.
    EXPECT_EQ(static_cast<uint8_t>(header.keyType), bytes[61]);
    uint8_t again[kDbIndexHeaderSize];
    header.Encode(again);
    EXPECT_EQ(0, memcmp(bytes, again, sizeof bytes)) << "round " << round;
  }
}

// The position 56 + 3 * 96 is 344, or 0x158, stored as 58 01 00 00 right after the 7 key bytes,
// whose closing zero counts as part of the key.
TEST(DbIndexEntry, KeyThenLittleEndianPosition) {
  const uint8_t key[] = {'1', '2', '8', '1', '6', '3', 0};
  uint8_t entry[11];
  DbIndexEntry::Encode(key, 7, 56 + 3 * 96, entry);
  const uint8_t expected[] = {'1', '2', '8', '1', '6', '3', 0, 0x58, 0x01, 0, 0};
  EXPECT_EQ(0, memcmp(entry, expected, sizeof entry));
  EXPECT_EQ(DbIndexEntry::Position(entry, 7), 344);
}

}  // namespace
