// The in-memory import against a plain reference: the one-record-at-a-time procedure
// on a vector of records, exactly as the table does it on disk. Keys come from a
// tiny alphabet with zero bytes, so that equal keys, keys equal as text but not byte
// for byte, and unsorted tables are common.

#include "navdb/table_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "navdb/record_sequence.h"
#include "platform/thread_budget.h"

using namespace teskar;

namespace {

using Record = std::vector<uint8_t>;

// Checks the table merges by differential testing: seeded random tables and exports go through a
// literal one-at-a-time procedure and through the merge functions, and the resulting records are
// compared as flattened bytes, together with the changed flag. MakeScenario builds its input from
// a seed, so a failing seed can be replayed. Merge results are lists of pointers, which FromMerged
// copies into an Outcome while the input buffers are still alive. MergeAscending gets tables
// strictly ascending as text, while MergeProbing and MergeExport also get unsorted ones. Small
// fixed cases and a check of RecordSequence against a vector complete the tests.
struct Outcome {
  std::vector<Record> records;
  bool changed = false;
};

// The procedure, literally: whole-width search, replace; else text search, insert.
Outcome Reference(std::vector<Record> table, const std::vector<Record>& exported,
                  const MergeKey& key) {
  Outcome out;
  for (const Record& r : exported) {
    // Bounds are taken afresh for each record because an earlier one may have grown the table. An
    // empty table gives hi = -1, both searches are skipped and the record goes in at 0.
    int lo = 0, hi = static_cast<int>(table.size()) - 1;
    bool found = false;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      // The exported key is read at lookupOffset, the table's at fieldOffset, and memcmp looks
      // past zero bytes. With width 0 it returns 0, so a non-empty table has its middle record
      // replaced.
      int c = memcmp(r.data() + key.lookupOffset, table[mid].data() + key.fieldOffset,
                     static_cast<size_t>(key.width));
      if (c == 0) {
        // Replaced in place without re-sorting: when the two offsets differ, the new sort key may
        // not fit its neighbours, and later searches run over that order.
        table[mid] = r;
        found = true;
        break;
      }
      if (c < 0)
        hi = mid - 1;
      else
        lo = mid + 1;
    }
    if (found) {
      out.changed = true;
      continue;
    }
    lo = 0;
    hi = static_cast<int>(table.size()) - 1;
    int pos = 0;
    bool present = false;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      int c = strncmp(reinterpret_cast<const char*>(r.data() + key.fieldOffset),
                      reinterpret_cast<const char*>(table[mid].data() + key.fieldOffset),
                      static_cast<size_t>(key.width));
      if (c == 0) {
        present = true;
        break;
      }
      // pos ends equal to lo, the insertion point. Inserting D into A, C, E: mid 1 gives pos 2,
      // then mid 2 gives hi 1 and pos 2, so D lands before E.
      if (c < 0) {
        hi = mid - 1;
        pos = mid;
      } else {
        lo = mid + 1;
        pos = mid + 1;
      }
    }
    // Equal as text but missed by the first search: the exported record is dropped and this record
    // does not set changed.
    if (present) continue;
    table.insert(table.begin() + pos, r);
    out.changed = true;
  }
  out.records = std::move(table);
  return out;
}

std::vector<uint8_t> Flatten(const std::vector<Record>& records) {
  std::vector<uint8_t> out;
  for (const Record& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

Outcome FromMerged(const MergedTable& merged, int size) {
  Outcome out;
  out.changed = merged.changed;
  for (const uint8_t* p : merged.records) out.records.emplace_back(p, p + size);
  return out;
}

struct Scenario {
  MergeKey key;
  int size = 0;
  std::vector<Record> table;
  std::vector<Record> exported;
};

uint8_t KeyByte(std::mt19937& rng) {
  static const uint8_t kAlphabet[] = {0, 'A', 'B', 'C', 0xC8};
  // 0xC8 is above 0x7F: memcmp and strncmp compare unsigned bytes and sort it after 'C', where a
  // signed comparison would put it before 'A'.
  return kAlphabet[rng() % sizeof kAlphabet];
}

Record RandomRecord(std::mt19937& rng, int size, int offset, int width) {
  Record r(static_cast<size_t>(size));
  for (uint8_t& b : r) b = static_cast<uint8_t>(rng());
  // The key is written over the random filling, and the bytes around it tell apart records whose
  // keys are equal.
  for (int i = 0; i < width; ++i) r[static_cast<size_t>(offset + i)] = KeyByte(rng);
  return r;
}

bool TextLess(const Record& a, const Record& b, const MergeKey& key) {
  return strncmp(reinterpret_cast<const char*>(a.data() + key.fieldOffset),
                 reinterpret_cast<const char*>(b.data() + key.fieldOffset),
                 static_cast<size_t>(key.width)) < 0;
}

// `ascending`: the table strictly ascending as text and the key looked up where the
// table sorts; otherwise anything goes.
Scenario MakeScenario(uint32_t seed, bool ascending) {
  std::mt19937 rng(seed);
  Scenario s;
  // Mostly narrow keys, where equal keys are common; wider ones reach the second
  // eight bytes and beyond sixteen, which the merge compares in other ways.
  static const int32_t kWidths[] = {0, 1, 2, 3, 4, 4, 4, 8, 9, 12, 15, 16, 17, 20};
  s.key.width = kWidths[rng() % (sizeof kWidths / sizeof kWidths[0])];
  s.key.fieldOffset = static_cast<int32_t>(rng() % 4);
  // When ascending is true the short circuit skips a draw, so one seed gives unrelated scenarios
  // for the two modes.
  s.key.lookupOffset =
      ascending || rng() % 3 != 0 ? s.key.fieldOffset : static_cast<int32_t>(rng() % 4);
  int end = std::max(s.key.fieldOffset, s.key.lookupOffset) + s.key.width;
  // Leaves one to three bytes after the later key. Width 4 with offsets 1 and 3 gives end 7 and a
  // size of 8 to 10.
  s.size = end + 1 + static_cast<int>(rng() % 3);
  int n = static_cast<int>(rng() % 40);
  for (int i = 0; i < n; ++i)
    s.table.push_back(RandomRecord(rng, s.size, s.key.fieldOffset, s.key.width));
  if (ascending) {
    auto less = [&](const Record& a, const Record& b) { return TextLess(a, b, s.key); };
    std::stable_sort(s.table.begin(), s.table.end(), less);
    // unique needs text-equal records side by side, hence the sort first. It keeps the first of
    // each run, which makes the order strict; with width 0 at most one record remains.
    s.table.erase(
        std::unique(s.table.begin(), s.table.end(),
                    [&](const Record& a, const Record& b) { return !less(a, b) && !less(b, a); }),
        s.table.end());
  } else if (rng() % 2 == 0) {
    // Sorted byte for byte, so runs of keys equal as text are common.
    std::sort(s.table.begin(), s.table.end(), [&](const Record& a, const Record& b) {
      return memcmp(a.data() + s.key.fieldOffset, b.data() + s.key.fieldOffset,
                    static_cast<size_t>(s.key.width)) < 0;
    });
  }
  int k = static_cast<int>(rng() % 30);
  for (int i = 0; i < k; ++i) {
    Record r = RandomRecord(rng, s.size, s.key.lookupOffset, s.key.width);
    uint32_t pick = rng() % 4;
    // Pick 0 copies a key from the table, 1 and 2 repeat one from the export once it has records,
    // and 3 keeps the random key.
    const std::vector<Record>& pool = pick == 0 || s.exported.empty() ? s.table : s.exported;
    if (pick < 3 && !pool.empty()) {
      // An existing key: exact, or changed after its first zero byte.
      const Record& from = pool[rng() % pool.size()];
      for (int j = 0; j < s.key.width; ++j) {
        // The two key fields may overlap when their offsets differ. The one at the lower offset
        // then ends up whole, because its write to a shared byte comes later.
        r[static_cast<size_t>(s.key.lookupOffset + j)] =
            from[static_cast<size_t>(s.key.fieldOffset + j)];
        r[static_cast<size_t>(s.key.fieldOffset + j)] =
            from[static_cast<size_t>(s.key.fieldOffset + j)];
      }
      // Changing the last byte keeps the key equal as text if a zero comes before it, and
      // otherwise usually makes another key. Width 0 has no last byte to change.
      if (rng() % 3 == 0 && s.key.width > 0) {
        r[static_cast<size_t>(s.key.fieldOffset + s.key.width - 1)] = KeyByte(rng);
      }
    }
    s.exported.push_back(r);
  }
  return s;
}

void ExpectSame(const Outcome& expected, const Outcome& got, uint32_t seed) {
  EXPECT_EQ(expected.changed, got.changed) << "seed " << seed;
  // Records of one scenario share one size, so equal flattened bytes mean the same records in the
  // same order.
  EXPECT_EQ(Flatten(expected.records), Flatten(got.records)) << "seed " << seed;
}

TEST(TableMerge, ProbingMatchesOneAtATimeOnAnyTable) {
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    Scenario s = MakeScenario(seed, false);
    std::vector<uint8_t> stored = Flatten(s.table), exported = Flatten(s.exported);
    Outcome expected = Reference(s.table, s.exported, s.key);
    ExpectSame(expected,
               FromMerged(MergeProbing(stored.data(), static_cast<int64_t>(s.table.size()),
                                       exported.data(), static_cast<int64_t>(s.exported.size()),
                                       s.size, s.key),
                          s.size),
               seed);
    ExpectSame(
        expected,
        FromMerged(MergeExport(stored.data(), static_cast<int64_t>(s.table.size()), exported.data(),
                               static_cast<int64_t>(s.exported.size()), s.size, s.key),
                   s.size),
        seed);
    // Stops at the first failing seed, so one defect does not print thousands of mismatches.
    if (HasFailure()) return;
  }
}

TEST(TableMerge, OnePassMatchesOneAtATimeOnAscendingTables) {
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    Scenario s = MakeScenario(seed, true);
    std::vector<uint8_t> stored = Flatten(s.table), exported = Flatten(s.exported);
    // Confirms the order MergeAscending is given before its result is judged.
    ASSERT_TRUE(StrictlyAscendingAsText(stored.data(), static_cast<int64_t>(s.table.size()), s.size,
                                        s.key));
    ExpectSame(Reference(s.table, s.exported, s.key),
               FromMerged(MergeAscending(stored.data(), static_cast<int64_t>(s.table.size()),
                                         exported.data(), static_cast<int64_t>(s.exported.size()),
                                         s.size, s.key),
                          s.size),
               seed);
    if (HasFailure()) return;
  }
}

// Exports large enough that their keys are sorted in parallel (dealt into buckets
// between sampled splitters), full of keys repeated within the export (whose file
// order decides which record stays) and of keys the table holds: the result of the
// probing procedure, on the machine's threads and on a set number of them.
TEST(TableMerge, LargeExportsSortedInParallelKeepTheProbingResult) {
  for (const unsigned threads : {0u, 3u, 8u})
    for (int32_t width : {3, 12, 20}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", threads " + std::to_string(threads));
      platform::SetThreadsForTests(threads);
      std::mt19937 rng(static_cast<uint32_t>(width));
      MergeKey key;
      key.width = width;
      const int size = width + 6;
      std::vector<Record> table;
      for (int i = 0; i < 3000; ++i) table.push_back(RandomRecord(rng, size, 0, width));
      auto less = [&](const Record& a, const Record& b) { return TextLess(a, b, key); };
      std::stable_sort(table.begin(), table.end(), less);
      table.erase(
          std::unique(table.begin(), table.end(),
                      [&](const Record& a, const Record& b) { return !less(a, b) && !less(b, a); }),
          table.end());
      std::vector<Record> exported;
      for (int i = 0; i < 40000; ++i) {
        Record r = RandomRecord(rng, size, 0, width);
        if (rng() % 2 == 0) {
          const Record& from = table[rng() % table.size()];
          std::copy(from.begin(), from.begin() + width, r.begin());
        }
        exported.push_back(r);
      }
      std::vector<uint8_t> stored = Flatten(table), incoming = Flatten(exported);
      const auto n = static_cast<int64_t>(table.size());
      const auto k = static_cast<int64_t>(exported.size());
      ExpectSame(FromMerged(MergeProbing(stored.data(), n, incoming.data(), k, size, key), size),
                 FromMerged(MergeAscending(stored.data(), n, incoming.data(), k, size, key), size),
                 0);
      platform::SetThreadsForTests(0);
    }
}

// The order the one-pass merge takes the exported records in, against a comparison
// sort as text (strncmp, whose bytes compare unsigned) that keeps file order among
// equal keys. Keys of every width up to 16, whose order is worked out on numbers,
// and wider ones; zero bytes inside the key with other bytes after them, which tie
// keys that differ byte for byte; bytes of 0x80 and above; keys all alike; 16 bytes
// readable at every key or not; on one thread and on several.
TEST(TableMerge, ExportOrderIsTextOrderThenFileOrder) {
  struct Alphabet {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Alphabet kAlphabets[] = {
      {"mixed", {0, 'A', 'B', 0x80, 0xFF}},
      {"no zeros", {'A', 'Z', 0x7F, 0x80, 0xC8}},
      {"one key", {'A'}},
  };
  for (const unsigned threads : {1u, 3u})
    for (const Alphabet& alphabet : kAlphabets)
      for (int32_t width = 1; width <= 20; ++width)
        for (const int32_t after : {0, 16}) {
          SCOPED_TRACE(std::string(alphabet.name) + ", width " + std::to_string(width) +
                       ", bytes after " + std::to_string(after) + ", threads " +
                       std::to_string(threads));
          platform::SetThreadsForTests(threads);
          std::mt19937 rng(static_cast<uint32_t>(width * 100 + after));
          MergeKey key;
          key.fieldOffset = key.lookupOffset = 3;
          key.width = width;
          const int32_t size = key.fieldOffset + width + after;
          const int count = 3000;
          std::vector<uint8_t> records(static_cast<size_t>(count * size));
          for (uint8_t& b : records) b = static_cast<uint8_t>(rng());
          for (int i = 0; i < count; ++i) {
            for (int32_t j = 0; j < width; ++j) {
              records[static_cast<size_t>(i * size + key.fieldOffset + j)] =
                  alphabet.bytes[rng() % alphabet.bytes.size()];
            }
          }
          std::vector<uint32_t> expected(static_cast<size_t>(count));
          for (int i = 0; i < count; ++i)
            expected[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
          std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            return strncmp(reinterpret_cast<const char*>(&records[a * size + key.fieldOffset]),
                           reinterpret_cast<const char*>(&records[b * size + key.fieldOffset]),
                           static_cast<size_t>(width)) < 0;
          });
          EXPECT_EQ(TextKeyOrder(records.data(), count, size, key), expected);
          platform::SetThreadsForTests(0);
          if (HasFailure()) return;
        }
}

TEST(TableMerge, KeysEqualAsTextButNotByteForByteChangeNothing) {
  // Stored key "A\0x", exported "A\0y": the lookup misses, the insertion finds it.
  MergeKey key{0, 0, 3};
  const uint8_t stored[] = {'A', 0, 'x', 1};
  const uint8_t exported[] = {'A', 0, 'y', 2};
  for (auto merge : {MergeAscending, MergeProbing, MergeExport}) {
    MergedTable m = merge(stored, 1, exported, 1, 4, key, nullptr);
    EXPECT_FALSE(m.changed);
    ASSERT_EQ(m.records.size(), 1u);
    EXPECT_EQ(m.records[0], stored);
  }
}

TEST(TableMerge, SameNewKeyTwiceLeavesTheLaterRecord) {
  MergeKey key{0, 0, 2};
  const uint8_t exported[] = {'B', 'B', 1, 'B', 'B', 2, 'A', 'A', 3};
  // A null table with count 0 is valid input. BB1 is inserted, BB2 replaces it, and AA3 goes in
  // front, so the result points at offsets 6 and 3.
  MergedTable m = MergeExport(nullptr, 0, exported, 3, 3, key);
  EXPECT_TRUE(m.changed);
  ASSERT_EQ(m.records.size(), 2u);
  EXPECT_EQ(m.records[0], exported + 6);
  EXPECT_EQ(m.records[1], exported + 3);
}

TEST(RecordSequence, PositionalEditsMatchAVector) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    // Seed 1 starts from an empty sequence; the others start with values below 5000, distinct from
    // the inserted ones, which begin at 100000.
    uint32_t initial = seed == 1 ? 0 : rng() % 5000;
    RecordSequence sequence(initial);
    std::vector<uint32_t> expected(initial);
    for (uint32_t i = 0; i < initial; ++i) expected[i] = i;
    for (int step = 0; step < 20000; ++step) {
      uint32_t value = 100000 + static_cast<uint32_t>(step);
      uint32_t what = rng() % 8;
      // Five draws in eight insert and none remove, so the sequence keeps growing. An empty one
      // must insert, since the other branches take a remainder by its size.
      if (what < 5 || expected.empty()) {
        // Crowd one region now and then, so that blocks split.
        size_t at = what == 0 ? expected.size()
                              : (what == 1 ? expected.size() / 3 : rng() % (expected.size() + 1));
        sequence.Insert(static_cast<int64_t>(at), value);
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), value);
      } else if (what < 7) {
        size_t at = rng() % expected.size();
        ASSERT_EQ(sequence.Get(static_cast<int64_t>(at)), expected[at]) << "seed " << seed;
      } else {
        size_t at = rng() % expected.size();
        sequence.Set(static_cast<int64_t>(at), value);
        expected[at] = value;
      }
      ASSERT_EQ(sequence.size(), static_cast<int64_t>(expected.size()));
    }
    EXPECT_EQ(sequence.ToVector(), expected) << "seed " << seed;
  }
}

}  // namespace
