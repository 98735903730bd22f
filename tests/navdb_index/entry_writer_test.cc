// The entries written with pool threads gathering the pieces against the same
// entries written on the calling thread alone: same bytes, and a failed write
// neither hangs the pool threads nor goes unreported.

#include "navdb/entry_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "navdb/trimmed_keys.h"
#include "platform/thread_budget.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using testing_files::Bytes;

// A layout of `count` entries over keys of `width` bytes: groups of 1 to 5 slots, each
// group keyed by a random key, payloads numbered.
IndexLayout RandomLayout(std::mt19937& random, uint32_t count, uint32_t keys) {
  IndexLayout layout;
  for (uint32_t slot = 0; slot < count; slot += 1 + random() % 5) {
    layout.groupStart.push_back(slot);
    layout.groupKey.push_back(random() % keys);
  }
  layout.groupStart.push_back(count);
  for (uint32_t s = 0; s < count; ++s) layout.payload.push_back(static_cast<int32_t>(s * 7 - 3));
  return layout;
}

Bytes Written(const std::string& path, const Bytes& keys, int width, const IndexLayout& layout,
              size_t pieceBytes, bool* ok) {
  FILE* file = fopen(path.c_str(), "wb");
  *ok = WriteEntries(file, keys.data(), width, layout, pieceBytes);
  fclose(file);
  return testing_files::ReadFile(path);
}

TEST(EntryWriter, PoolThreadsWriteTheBytesOfOneThread) {
  testing_files::TempFolder folder;
  struct Case {
    int width;
    size_t pieceBytes;  // small pieces, so that there are many of them
  } cases[] = {{7, 1000}, {26, 4096}, {1, 64}, {0, 100}, {13, 200}};
  for (const Case& c : cases) {
    std::mt19937 random(static_cast<unsigned>(c.width * 31 + c.pieceBytes));
    const uint32_t keyCount = 500;
    Bytes keys(size_t{keyCount} * c.width);
    for (uint8_t& b : keys) b = static_cast<uint8_t>(random());
    const IndexLayout layout = RandomLayout(random, 20000, keyCount);
    platform::SetThreadsForTests(1);
    bool ok = false;
    const Bytes alone = Written(folder.path() + "/alone", keys, c.width, layout, c.pieceBytes, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(alone.size(), size_t{20000} * (c.width + 4));
    // Spot checks of the format: slot 0 holds its group's key, then its payload.
    for (int k = 0; k < c.width; ++k) {
      EXPECT_EQ(alone[k], keys[size_t{layout.groupKey[0]} * c.width + k]);
    }
    EXPECT_EQ(testing_files::GetU32(alone, c.width), static_cast<uint32_t>(-3));
    for (unsigned threads : {2u, 3u, 4u, 6u}) {
      platform::SetThreadsForTests(threads);
      const Bytes shared =
          Written(folder.path() + "/shared", keys, c.width, layout, c.pieceBytes, &ok);
      EXPECT_TRUE(ok);
      EXPECT_EQ(shared, alone) << "width " << c.width << ", " << threads << " threads";
    }
  }
  platform::SetThreadsForTests(0);
}

// Every width the key copy takes apart (under 4, under 8, whole words and a tail),
// with the keys held back to back and held trimmed: each entry is its group's key in
// full, then its payload, and nothing of a neighbouring key leaks in.
TEST(EntryWriter, EveryEntryHoldsItsGroupsKeyWhateverTheWidth) {
  for (int width = 0; width <= 41; ++width) {
    for (bool trimmed : {false, true}) {
      SCOPED_TRACE("width " + std::to_string(width) + (trimmed ? ", trimmed" : ""));
      std::mt19937 random(static_cast<unsigned>(width * 2 + trimmed));
      const uint32_t keyCount = 60;
      // Key n: random bytes, its last (n % (width + 1)) bytes zero, so that trimmed
      // keys store every length from 0 to the width.
      Bytes full(size_t{keyCount} * width);
      Bytes stored;
      std::vector<uint32_t> start;
      std::vector<uint8_t> length;
      for (uint32_t n = 0; n < keyCount; ++n) {
        const size_t kept = static_cast<size_t>(width) - n % (width + 1);
        for (size_t k = 0; k < kept; ++k) {
          full[n * width + k] = static_cast<uint8_t>(1 + random() % 255);
        }
        start.push_back(static_cast<uint32_t>(stored.size()));
        length.push_back(static_cast<uint8_t>(kept));
        stored.insert(stored.end(), full.begin() + n * width, full.begin() + n * width + kept);
      }
      stored.resize(stored.size() + 1);  // a pointer to an empty last key stays inside
      const IndexLayout layout = RandomLayout(random, 300, keyCount);
      TrimmedKeys keys;
      keys.bytes = stored.data();
      keys.start = start.data();
      keys.length = length.data();
      keys.width = width;
      const IndexPieces pieces =
          trimmed ? IndexPieces(keys, layout, 97) : IndexPieces(full.data(), width, layout, 97);
      Bytes formed;
      for (size_t k = 0; k < pieces.count(); ++k) {
        Bytes piece(pieces.Length(k) + 8, 0xEE);
        pieces.Form(k, piece.data());
        formed.insert(formed.end(), piece.begin(), piece.begin() + pieces.Length(k));
      }
      Bytes expected;
      for (size_t g = 0; g + 1 < layout.groupStart.size(); ++g) {
        for (uint32_t slot = layout.groupStart[g]; slot < layout.groupStart[g + 1]; ++slot) {
          const auto key = full.begin() + size_t{layout.groupKey[g]} * width;
          expected.insert(expected.end(), key, key + width);
          for (int b = 0; b < 4; ++b) {
            expected.push_back(
                static_cast<uint8_t>(static_cast<uint32_t>(layout.payload[slot]) >> (8 * b)));
          }
        }
      }
      EXPECT_EQ(formed, expected);
    }
  }
}

// A build that keeps its groups' keys alone, in group order, lets the layout's key
// numbers go: group r must then carry key r, not key 0 or a stale number.
TEST(EntryWriter, WithoutKeyNumbersGroupRCarriesKeyR) {
  testing_files::TempFolder folder;
  std::mt19937 random(11);
  const int width = 9;
  const uint32_t keyCount = 300;
  Bytes keys(size_t{keyCount} * width);
  for (uint8_t& b : keys) b = static_cast<uint8_t>(random());
  const IndexLayout numbered = RandomLayout(random, 5000, keyCount);
  Bytes inGroupOrder;
  for (uint32_t key : numbered.groupKey) {
    inGroupOrder.insert(inGroupOrder.end(), keys.begin() + key * width,
                        keys.begin() + (key + 1) * width);
  }
  IndexLayout unnumbered = numbered;
  unnumbered.groupKey.clear();
  bool ok = false;
  const Bytes expected = Written(folder.path() + "/numbered", keys, width, numbered, 700, &ok);
  ASSERT_TRUE(ok);
  for (unsigned threads : {1u, 4u}) {
    platform::SetThreadsForTests(threads);
    EXPECT_EQ(Written(folder.path() + "/unnumbered", inGroupOrder, width, unnumbered, 700, &ok),
              expected)
        << threads << " threads";
    EXPECT_TRUE(ok);
  }
  platform::SetThreadsForTests(0);
}

TEST(EntryWriter, AFailedWriteStopsThePoolThreadsAndIsReported) {
  testing_files::TempFolder folder;
  std::mt19937 random(3);
  Bytes keys(100 * 10, 'K');
  const IndexLayout layout = RandomLayout(random, 50000, 100);
  const std::string path = folder.path() + "/readonly";
  ASSERT_TRUE(testing_files::WriteFile(path, Bytes(10, 0)));
  for (unsigned threads : {1u, 4u}) {
    platform::SetThreadsForTests(threads);
    FILE* file = fopen(path.c_str(), "rb");  // every write fails
    EXPECT_FALSE(WriteEntries(file, keys.data(), 10, layout, 512)) << threads << " threads";
    fclose(file);
  }
  platform::SetThreadsForTests(0);
}

}  // namespace
