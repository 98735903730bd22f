// The in-memory replay of the one-at-a-time insertion against the insertion itself,
// simulated on an array with real comparisons: same order, equal keys included.

#include "navdb/index_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "navdb/db_index_header.h"
#include "navdb/group_counts.h"
#include "navdb/offset_search.h"
#include "platform/thread_budget.h"
#include "tests/navdb_index/index_order_oracle.h"

using namespace teskar;

namespace {

using Keys = std::vector<uint8_t>;

TEST(EqualGroupOffset, FollowsTheProbesOfTheSearch) {
  // Into 1 equal entry: in front of it. Into r1 r0 (count 2, search probes 0): offset 0.
  EXPECT_EQ(EqualGroupOffset(0, 0, 0), 0);
  EXPECT_EQ(EqualGroupOffset(1, 0, 1), 0);
  EXPECT_EQ(EqualGroupOffset(2, 0, 2), 0);
  // r2 r1 r0: the search probes entry 1 first, so r3 goes in front of r1.
  EXPECT_EQ(EqualGroupOffset(3, 0, 3), 1);
  // The group's place among other keys changes where the probes fall.
  EXPECT_EQ(EqualGroupOffset(10, 7, 3), 0);  // mids 4, 7
  EXPECT_EQ(EqualGroupOffset(10, 2, 3), 2);  // mid 4
  EXPECT_EQ(EqualGroupOffset(10, 0, 10), 4);
  for (int64_t count = 0; count < 40; ++count) {
    for (int64_t less = 0; less <= count; ++less) {
      for (int64_t equal = 0; less + equal <= count; ++equal) {
        const int64_t offset = EqualGroupOffset(count, less, equal);
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset, equal == 0 ? 0 : equal - 1);
      }
    }
  }
}

// The k-th free slot against a list of the free ones, across the edges of its
// words, blocks and sections, down to the last slot.
TEST(FreeSlots, TakesTheKthFreeSlotAsAListWould) {
  for (uint32_t n : {1u, 63u, 64u, 65u, 1023u, 1025u, 65536u, 70001u}) {
    std::mt19937 random(n);
    FreeSlots slots;
    slots.SetAllFree(n);
    std::vector<uint32_t> free(n);
    for (uint32_t s = 0; s < n; ++s) free[s] = s;
    while (!free.empty()) {
      // The ends as often as the middle: the offsets of a long group cluster.
      const uint32_t pick = random() % 4;
      const uint32_t k = pick == 0   ? 0
                         : pick == 1 ? static_cast<uint32_t>(free.size() - 1)
                                     : static_cast<uint32_t>(random() % free.size());
      ASSERT_EQ(slots.TakeKth(k), free[k]) << n << " slots, " << free.size() << " free";
      free.erase(free.begin() + k);
    }
  }
}

// The counts before a group against plain sums, on both sides of the size where the
// sections stop fitting in one row, with groups added to near the ends and between.
TEST(GroupCounts, BeforeIsTheSumOfTheGroupsBefore) {
  for (uint32_t groups : {1u, 33u, 1025u, 32704u, 32705u, 33000u, 70001u}) {
    std::mt19937 random(groups);
    std::vector<uint32_t> present(groups);
    for (uint32_t& p : present) p = random() % 3;
    GroupCounts counts(present);
    for (int step = 0; step < 4000; ++step) {
      const uint32_t pick = random() % 4;
      const uint32_t r = pick == 0 ? 0 : pick == 1 ? groups - 1 : random() % groups;
      if (step % 20 == 0) {
        uint32_t sum = 0;
        for (uint32_t g = 0; g < r; ++g) sum += present[g];
        ASSERT_EQ(counts.Before(r), sum) << groups << " groups, group " << r;
      }
      ASSERT_EQ(counts.Count(r), present[r]);
      counts.Add(r);
      ++present[r];
    }
  }
}

TEST(IndexInsertionOrder, ThreeEqualKeysThenAFourth) {
  const Keys keys = {'A', 'A', 'A', 'A'};
  EXPECT_EQ(IndexInsertionOrder(keys.data(), 1, 0, 3), (std::vector<uint32_t>{2, 1, 0}));
  EXPECT_EQ(IndexInsertionOrder(keys.data(), 1, 0, 4), (std::vector<uint32_t>{2, 3, 1, 0}));
}

TEST(IndexInsertionOrder, HighBytesSortBeforeZeroAndAscii) {
  const Keys keys = {'A', 0, 0, 0, 0x80, 'Z', 0xFF, 0, 'A', 'B', 'A', 'B'};
  // Width 2: "A\0", "\0\0", 0x80 'Z', 0xFF '\0', "AB", "AB".
  EXPECT_EQ(IndexInsertionOrder(keys.data(), 2, 0, 6), (std::vector<uint32_t>{2, 3, 1, 0, 5, 4}));
}

// Keys from a small alphabet so that groups of equal keys are long and frequent.
Keys RandomKeys(std::mt19937& random, uint32_t count, int width, int alphabet) {
  static const uint8_t kBytes[] = {0, 'A', 'B', 0x80, 0xFF, 'z', 0x7F, 0x01};
  Keys keys(size_t{count} * width);
  for (uint8_t& b : keys) b = kBytes[random() % alphabet];
  return keys;
}

// The in-order check compares neighbours a word at a time; a word compared as an
// unsigned number, or a partial last word read past the key, would disagree with
// the bytes compared one by one as signed values.
TEST(KeysAscending, AgreesWithTheByteComparisonOnEveryWidth) {
  std::mt19937 random(7);
  for (int width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 24, 26}) {
    for (int trial = 0; trial < 400; ++trial) {
      Keys pair = RandomKeys(random, 2, width, 8);
      // Most pairs share a prefix, so that every byte position gets to decide.
      const int shared = static_cast<int>(random() % (width + 1));
      memcpy(pair.data() + width, pair.data(), static_cast<size_t>(shared));
      const bool ascending = CompareIndexKeys(pair.data(), pair.data() + width, width) <= 0;
      EXPECT_EQ(KeysAscending(pair.data(), width, 2), ascending) << "width " << width;
    }
  }
}

TEST(IndexInsertionOrder, MatchesSimulationOnRandomKeys) {
  struct Case {
    const char* name;
    uint32_t count;
    int width;
    int alphabet;
  } cases[] = {
      {"width 0, all equal", 3000, 0, 1},
      {"width 1, one key", 5000, 1, 1},
      {"width 1, two keys", 4000, 1, 2},
      {"width 2, small alphabet", 3000, 2, 3},
      {"width 3", 3000, 3, 4},
      {"width 4, the widest in 32-bit numbers", 3000, 4, 5},
      {"width 9, prefix ties", 2000, 9, 2},
      {"width 12", 2000, 12, 8},
      {"width 7, mostly unique", 3000, 7, 8},
      {"tiny", 5, 1, 2},
      {"single", 1, 4, 8},
      // Groups longer than the array path takes: the k-th free slot replay.
      {"one group of 9000", 9000, 0, 1},
      {"two groups of 6000", 12000, 1, 2},
      {"width 17, tail ties", 3000, 17, 2},
  };
  // The replay has a portable form and, where the processor has them, one for wider
  // vectors: both must give the insertion's order.
  for (bool portable : {false, true}) {
    SetPortableLayoutForTests(portable);
    for (const Case& c : cases) {
      for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        const Keys keys = RandomKeys(random, c.count, c.width, c.alphabet);
        EXPECT_EQ(IndexInsertionOrder(keys.data(), c.width, 0, c.count),
                  SimulatedIndexInsertionOrder(keys.data(), c.width, 0, c.count))
            << c.name << ", seed " << seed << (portable ? ", portable" : "");
      }
    }
  }
  SetPortableLayoutForTests(false);
}

// The existing entries must be in order for the replay; sort a random prefix so.
TEST(IndexInsertionOrder, MatchesSimulationWhenAddingToSortedEntries) {
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    std::mt19937 random(seed);
    const int width = 1 + static_cast<int>(seed % 3);
    const uint32_t existing = 50 + random() % 400;
    const uint32_t total = existing + 1 + random() % 1500;
    Keys keys = RandomKeys(random, total, width, 3);
    std::vector<uint32_t> sorted = SimulatedIndexInsertionOrder(keys.data(), width, 0, existing);
    Keys prefix;
    for (uint32_t n : sorted)
      prefix.insert(prefix.end(), keys.begin() + n * width, keys.begin() + (n + 1) * width);
    std::copy(prefix.begin(), prefix.end(), keys.begin());
    ASSERT_TRUE(KeysAscending(keys.data(), width, existing));
    EXPECT_EQ(IndexInsertionOrder(keys.data(), width, existing, total),
              SimulatedIndexInsertionOrder(keys.data(), width, existing, total))
        << "seed " << seed;
  }
}

// Keys alike in their first words and told apart only further on, as texts padded
// with zeros or followed by stray bytes are; some words hold one value throughout.
TEST(IndexInsertionOrder, TiesBeyondTheFirstWords) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    const int width = 26;
    const uint32_t count = 4000;
    Keys keys(size_t{count} * width, 0);
    for (uint32_t n = 0; n < count; ++n) {
      uint8_t* key = keys.data() + size_t{n} * width;
      for (int i = 0; i < 3; ++i) key[i] = static_cast<uint8_t>("AB\x90"[random() % 3]);
      if (seed % 2 == 0) key[7] = static_cast<uint8_t>(random() % 2);          // varies in word 0
      key[20] = static_cast<uint8_t>("\0Z\xF0"[random() % 3]);                 // word 2
      if (seed % 3 == 0) key[25] = static_cast<uint8_t>(random() % 2 * 0x81);  // last, partial
    }
    EXPECT_EQ(IndexInsertionOrder(keys.data(), width, 0, count),
              SimulatedIndexInsertionOrder(keys.data(), width, 0, count))
        << "seed " << seed;
    const uint32_t existing = 300;
    std::vector<uint32_t> sorted = SimulatedIndexInsertionOrder(keys.data(), width, 0, existing);
    Keys withFile = keys;
    for (uint32_t k = 0; k < existing; ++k) {
      std::copy(keys.begin() + sorted[k] * width, keys.begin() + (sorted[k] + 1) * width,
                withFile.begin() + k * width);
    }
    EXPECT_EQ(IndexInsertionOrder(withFile.data(), width, existing, count),
              SimulatedIndexInsertionOrder(withFile.data(), width, existing, count))
        << "seed " << seed << ", with entries in the file";
  }
}

// Keys that each come once or twice, never three times (names, idents): no insertion
// lands anywhere but in front, and the replay is left out; a pair must still stand
// with its later entry first. Keys alike in their first eight bytes, as names are.
TEST(IndexInsertionOrder, GroupsOfOneAndTwoOnly) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    const int width = 12;
    const uint32_t distinct = 1500;
    std::vector<uint32_t> picks;
    for (uint32_t k = 0; k < distinct; ++k) {
      picks.push_back(k);
      if (random() % 2 == 0) picks.push_back(k);
    }
    std::shuffle(picks.begin(), picks.end(), random);
    const uint32_t count = static_cast<uint32_t>(picks.size());
    Keys keys(size_t{count} * width, 'N');
    for (uint32_t n = 0; n < count; ++n) {
      keys[size_t{n} * width + 9] = static_cast<uint8_t>('A' + picks[n] % 40);
      keys[size_t{n} * width + 10] = static_cast<uint8_t>(picks[n] / 40 * (seed % 2 == 0 ? 7 : 1));
    }
    for (uint32_t existing : {0u, 200u}) {
      Keys withFile = keys;
      const std::vector<uint32_t> sorted =
          SimulatedIndexInsertionOrder(keys.data(), width, 0, existing);
      for (uint32_t k = 0; k < existing; ++k) {
        std::copy(keys.begin() + sorted[k] * width, keys.begin() + (sorted[k] + 1) * width,
                  withFile.begin() + k * width);
      }
      EXPECT_EQ(IndexInsertionOrder(withFile.data(), width, existing, count),
                SimulatedIndexInsertionOrder(withFile.data(), width, existing, count))
          << "seed " << seed << ", existing " << existing;
    }
  }
}

// The layout the builders write from: groups of one key each, payloads in slot order.
TEST(LayOutIndex, RunsCarryTheirKeyAndPayloadsFollowTheOrder) {
  std::mt19937 random(11);
  const Keys keys = RandomKeys(random, 2000, 2, 3);
  std::vector<int32_t> payload(2000);
  for (int32_t n = 0; n < 2000; ++n) payload[static_cast<size_t>(n)] = 56 + 7 * n;
  const IndexLayout layout = LayOutIndex(keys.data(), 2, 0, payload);
  const std::vector<uint32_t> order = SimulatedIndexInsertionOrder(keys.data(), 2, 0, 2000);
  ASSERT_EQ(layout.payload.size(), 2000u);
  ASSERT_EQ(layout.groupStart.back(), 2000u);
  for (size_t r = 0; r + 1 < layout.groupStart.size(); ++r) {
    ASSERT_LT(layout.groupStart[r], layout.groupStart[r + 1]);
    for (uint32_t s = layout.groupStart[r]; s < layout.groupStart[r + 1]; ++s) {
      EXPECT_EQ(layout.payload[s], payload[order[s]]);
      EXPECT_EQ(0, memcmp(keys.data() + order[s] * 2, keys.data() + layout.groupKey[r] * 2, 2));
    }
    if (r > 0) {
      EXPECT_LT(CompareIndexKeys(keys.data() + layout.groupKey[r - 1] * 2,
                                 keys.data() + layout.groupKey[r] * 2, 2),
                0);
    }
  }
}

// Keys that arrive in order (an index on the table's own key) take a path without a
// sort; groups of equal keys there, and entries already in the file, must still land
// where the insertion puts them.
TEST(IndexInsertionOrder, KeysArrivingInOrder) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 random(seed);
    const int width = 1 + static_cast<int>(seed % 4);
    const uint32_t total = 3000 + random() % 3000;
    Keys keys = RandomKeys(random, total, width, 2 + static_cast<int>(seed % 3));
    std::vector<uint32_t> sorted = SimulatedIndexInsertionOrder(keys.data(), width, 0, total);
    Keys inOrder;
    for (uint32_t n : sorted) {
      inOrder.insert(inOrder.end(), keys.begin() + n * width, keys.begin() + (n + 1) * width);
    }
    ASSERT_TRUE(KeysAscending(inOrder.data(), width, total));
    for (uint32_t existing : {0u, 1u, 2u, 57u, total / 2}) {
      EXPECT_EQ(IndexInsertionOrder(inOrder.data(), width, existing, total),
                SimulatedIndexInsertionOrder(inOrder.data(), width, existing, total))
          << "seed " << seed << ", existing " << existing;
    }
  }
}

// Distinct keys in order (a table's own key) leave out the key numbers, since group r
// then carries key r; one repeated key brings them back.
TEST(LayOutIndex, DistinctKeysInOrderLeaveOutTheKeyNumbers) {
  Keys keys;
  for (uint32_t n = 0; n < 300; ++n) {
    keys.push_back(static_cast<uint8_t>('A' + n / 64));
    keys.push_back(static_cast<uint8_t>('0' + n % 64));
  }
  std::vector<int32_t> payload(300);
  for (int32_t n = 0; n < 300; ++n) payload[static_cast<size_t>(n)] = 3 * n;
  const IndexLayout distinct = LayOutIndex(keys.data(), 2, 0, payload);
  EXPECT_TRUE(distinct.groupKey.empty());
  ASSERT_EQ(distinct.groupStart.size(), 301u);
  for (uint32_t r = 0; r <= 300; ++r) EXPECT_EQ(distinct.groupStart[r], r);
  EXPECT_EQ(distinct.payload, payload);
  keys[2 * 151] = keys[2 * 150];
  keys[2 * 151 + 1] = keys[2 * 150 + 1];
  const IndexLayout repeated = LayOutIndex(keys.data(), 2, 0, payload);
  ASSERT_EQ(repeated.groupKey.size(), 299u);
  EXPECT_EQ(repeated.groupKey[150], 150u);
  EXPECT_EQ(repeated.groupKey[151], 152u);
}

TEST(IndexInsertionOrder, UnsortedEntriesFallBackToSimulation) {
  std::mt19937 random(5);
  const Keys keys = RandomKeys(random, 800, 2, 3);
  ASSERT_FALSE(KeysAscending(keys.data(), 2, 100));
  EXPECT_EQ(IndexInsertionOrder(keys.data(), 2, 100, 800),
            SimulatedIndexInsertionOrder(keys.data(), 2, 100, 800));
}

TEST(IndexKeys, CompareAsSignedBytesOverTheWholeWidth) {
  const uint8_t ab[] = {'A', 'B', 0, 'x'};
  const uint8_t abc[] = {'A', 'B', 'C', 0};
  const uint8_t abz[] = {'A', 'B', 0, 'y'};
  const uint8_t high[] = {0x80, 0, 0, 0};
  const uint8_t zero[] = {0, 0, 0, 0};
  EXPECT_LT(CompareIndexKeys(ab, abc, 4), 0);
  EXPECT_LT(CompareIndexKeys(ab, abz, 4), 0);  // bytes after the zero count
  EXPECT_EQ(CompareIndexKeys(ab, abz, 3), 0);
  EXPECT_LT(CompareIndexKeys(high, zero, 4), 0);
  EXPECT_LT(CompareIndexKeys(high, ab, 4), 0);
  EXPECT_EQ(CompareIndexKeys(ab, abc, 0), 0);
  EXPECT_EQ(CompareIndexKeys(ab, abc, -1), 0);
}

// Keys numbered below 65536 take a path of their own: no array of each entry's group,
// the payloads placed after the replay of each span. Against the simulation, on one
// to three threads (so that spans of insertions meet inside groups), with entries
// already in the file, and with groups of one and two only; in the replay's portable
// form and in the processor's.
TEST(IndexLayout, NumberedKeysMatchTheSimulation) {
  struct Case {
    const char* name;
    uint32_t count;
    uint32_t existing;  // a sorted prefix of this many entries
    uint32_t distinct;  // keys drawn at random from so many, or 0 for each once or twice
  } cases[] = {
      {"few long groups", 3000, 0, 3},
      {"many groups", 4000, 0, 150},
      {"after a sorted prefix", 3000, 700, 25},
      {"groups of one and two", 3000, 0, 0},
      {"groups of one and two after a sorted prefix", 3000, 400, 0},
  };
  for (const Case& c : cases) {
    std::mt19937 random(3);
    std::vector<uint32_t> picks(c.count);
    for (uint32_t n = 0; n < c.count; ++n) {
      picks[n] = c.distinct > 0 ? random() % c.distinct : n * 2 / 3;  // 0 0 1 2 2 3 ...
    }
    std::shuffle(picks.begin(), picks.end(), random);
    std::sort(picks.begin(), picks.begin() + c.existing);
    // Bytes below 0x80, so that a key's number orders as its bytes do.
    Keys keys(size_t{c.count} * 2);
    std::vector<uint16_t> codes(c.count);
    for (uint32_t n = 0; n < c.count; ++n) {
      keys[2 * n] = static_cast<uint8_t>('!' + picks[n] / 64);
      keys[2 * n + 1] = static_cast<uint8_t>('0' + picks[n] % 64);
      codes[n] = static_cast<uint16_t>(keys[2 * n] << 8 | keys[2 * n + 1]);
    }
    ASSERT_TRUE(KeysAscending(keys.data(), 2, c.existing)) << c.name;
    const std::vector<uint32_t> simulated =
        SimulatedIndexInsertionOrder(keys.data(), 2, c.existing, c.count);
    std::vector<int32_t> numbers(c.count);
    for (uint32_t n = 0; n < c.count; ++n) numbers[n] = static_cast<int32_t>(n);
    for (bool portable : {false, true}) {
      SetPortableLayoutForTests(portable);
      for (unsigned threads : {1u, 2u, 3u}) {
        platform::SetThreadsForTests(threads);
        const IndexLayout layout = LayOutIndex(keys.data(), 2, c.existing, numbers, codes.data());
        EXPECT_EQ(std::vector<uint32_t>(layout.payload.begin(), layout.payload.end()), simulated)
            << c.name << ", " << threads << " threads" << (portable ? ", portable" : "");
      }
    }
    SetPortableLayoutForTests(false);
    platform::SetThreadsForTests(0);
  }
}

// Large layouts split the replay of their insertions into spans that group side by
// side, each starting from the counts its predecessors leave, and resolve spans
// of groups in parallel. Whatever the number of threads and the replay's form, the
// layout must be the portable one made in one go (itself held against the simulation
// above at smaller sizes).
TEST(IndexLayout, InParallelEqualsOneGo) {
  struct Case {
    const char* name;
    uint32_t count;
    uint32_t existing;  // a sorted prefix of this many entries
    int width;
    int alphabet;
    bool codes;
    int padded = 0;  // bytes from this one on are zero in every key, when not 0
  } cases[] = {
      {"few long groups", 200000, 0, 1, 6, false},
      {"hundreds of groups", 150000, 0, 3, 8, false},
      {"after a sorted prefix", 120000, 30000, 2, 8, false},
      {"numbered keys", 200000, 0, 2, 16, true},
      {"many short groups", 200000, 0, 3, 40, false},
      {"many short groups after a sorted prefix", 200000, 50000, 3, 40, false},
      {"keys told apart past eight bytes", 200000, 0, 10, 3, false},
      {"keys padded past eight bytes", 200000, 0, 26, 12, false, 5},
      {"keys nearly all distinct", 200000, 0, 12, 20, false},
  };
  for (const Case& c : cases) {
    std::mt19937 random(7);
    Keys keys(size_t{c.count} * c.width);
    std::vector<uint16_t> codes(c.count);
    for (uint32_t n = 0; n < c.count; ++n) {
      uint16_t code = 0;
      for (int k = 0; k < c.width; ++k) {
        // Positive bytes, so that a key's number orders as its bytes do.
        const uint8_t b =
            c.padded > 0 && k >= c.padded ? 0 : static_cast<uint8_t>('A' + random() % c.alphabet);
        keys[size_t{n} * c.width + k] = b;
        code = static_cast<uint16_t>(code << 8 | b);
      }
      codes[n] = code;
    }
    if (c.existing > 0) {
      std::vector<uint32_t> order(c.existing);
      for (uint32_t n = 0; n < c.existing; ++n) order[n] = n;
      std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return memcmp(&keys[size_t{a} * c.width], &keys[size_t{b} * c.width], c.width) < 0;
      });
      Keys prefix;
      for (uint32_t n : order) {
        prefix.insert(prefix.end(), keys.begin() + size_t{n} * c.width,
                      keys.begin() + size_t{n + 1} * c.width);
      }
      std::copy(prefix.begin(), prefix.end(), keys.begin());
    }
    std::vector<int32_t> payload(c.count);
    for (uint32_t n = 0; n < c.count; ++n) payload[n] = static_cast<int32_t>(n * 3 + 1);
    const uint16_t* numbers = c.codes ? codes.data() : nullptr;
    platform::SetThreadsForTests(1);
    SetPortableLayoutForTests(true);
    const IndexLayout oneGo = LayOutIndex(keys.data(), c.width, c.existing, payload, numbers);
    for (bool portable : {true, false}) {
      SetPortableLayoutForTests(portable);
      const char* form = portable ? ", portable" : "";
      for (unsigned threads : {2u, 3u, 4u}) {
        platform::SetThreadsForTests(threads);
        const IndexLayout split = LayOutIndex(keys.data(), c.width, c.existing, payload, numbers);
        EXPECT_EQ(split.groupStart, oneGo.groupStart) << c.name << ", " << threads << form;
        EXPECT_EQ(split.groupKey, oneGo.groupKey) << c.name << ", " << threads << form;
        EXPECT_EQ(split.payload, oneGo.payload) << c.name << ", " << threads << form;
      }
    }
    SetPortableLayoutForTests(false);
    platform::SetThreadsForTests(0);
  }
}

}  // namespace
