// The archive checksums: the format's check values, the division-free quotient
// against real division, and the streamed accumulators against the one-at-a-time
// sums of the test support on randomized bytes cut into random pieces.

#include "archive/checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/checksum_kernels.h"
#include "tests/archive/archive_builder.h"
#include "tests/support/epd_reader.h"

using namespace teskar;

namespace {

using archive_testing::Bytes;
using testing_files::SlowDataChecksum;
using testing_files::SlowEntryChecksum;

TEST(ChecksumTest, CheckValuesOfTheFormat) {
  struct Case {
    const char* label;
    Bytes bytes;
    uint32_t entry;
    uint32_t data;
  } cases[] = {
      {"nothing", {}, 0, 0},
      {"abc", {'a', 'b', 'c'}, 294, 294},
      {"three zeros add the quotients 0, 1, 2", {0, 0, 0}, 3, 3},
      {"0xFF adds 255 to one and -1 to the other", {0xFF, 0xFF}, 510, 0xFFFFFFFEu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(EntryChecksum::Of(c.bytes.data(), c.bytes.size()), c.entry);
    EXPECT_EQ(DataChecksum::Of(c.bytes.data(), c.bytes.size()), c.data);
  }
}

// The quotient must be exact for every divisor and every 32-bit index; a reciprocal
// that is a hair too small shows at the multiples of the divisor, one too large just
// below them, and both grow with the index.
TEST(ChecksumTest, QuotientIsExactForEveryDivisorAndIndex) {
  std::mt19937 random(20240611);
  for (uint32_t prev = 0; prev < 256; ++prev) {
    uint32_t d = prev + 1;
    uint8_t p = static_cast<uint8_t>(prev);
    for (uint32_t n = 0; n < 70000; ++n) {
      ASSERT_EQ(IndexQuotient(n, p), n / d) << "index " << n << " divisor " << d;
      ASSERT_EQ(IndexQuotient32(n, p), n / d) << "index " << n << " divisor " << d;
    }
    uint64_t top = (uint64_t{1} << 32) / d;
    for (uint64_t k = top > 3000 ? top - 3000 : 0; k <= top; ++k) {
      for (int64_t delta = -1; delta <= 1; ++delta) {
        int64_t n = static_cast<int64_t>(k * d) + delta;
        if (n < 0 || n > static_cast<int64_t>(UINT32_MAX)) continue;
        uint32_t index = static_cast<uint32_t>(n);
        ASSERT_EQ(IndexQuotient(index, p), index / d) << "index " << index << " divisor " << d;
        ASSERT_EQ(IndexQuotient32(index, p), index / d) << "index " << index << " divisor " << d;
      }
    }
    for (int i = 0; i < 20000; ++i) {
      uint32_t index = static_cast<uint32_t>(random());
      ASSERT_EQ(IndexQuotient(index, p), index / d) << "index " << index << " divisor " << d;
      ASSERT_EQ(IndexQuotient32(index, p), index / d) << "index " << index << " divisor " << d;
    }
  }
}

// Streams the bytes in random pieces; the sums must not depend on the cuts.
template <class Checksum>
uint32_t InPieces(const Bytes& bytes, std::mt19937& random) {
  Checksum checksum;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t piece = std::min<size_t>(bytes.size() - at, random() % 5000);
    checksum.Update(bytes.data() + at, piece);
    at += piece;
  }
  return checksum.Value();
}

TEST(ChecksumTest, StreamedSumsMatchTheOneAtATimeSums) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    size_t size = seed < 10 ? seed : random() % 70000;
    Bytes bytes = archive_testing::PatternBytes(size, seed);
    uint32_t entry = SlowEntryChecksum(bytes.data(), bytes.size());
    uint32_t data = SlowDataChecksum(bytes.data(), bytes.size());
    EXPECT_EQ(EntryChecksum::Of(bytes.data(), bytes.size()), entry);
    EXPECT_EQ(DataChecksum::Of(bytes.data(), bytes.size()), data);
    EXPECT_EQ(InPieces<EntryChecksum>(bytes, random), entry);
    EXPECT_EQ(InPieces<DataChecksum>(bytes, random), data);
  }
}

// The writer feeds each entry to a fresh entry checksum and to the one data checksum
// of the whole area, whose index and previous byte already stand elsewhere.
TEST(ChecksumTest, BothInOnePassEqualEachOnItsOwn) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Bytes lead = archive_testing::PatternBytes(random() % 9000, seed + 100);
    if (!lead.empty()) lead.back() = static_cast<uint8_t>(random());  // any previous byte
    Bytes entryBytes = archive_testing::PatternBytes(random() % 20000, seed);
    DataChecksum data;
    data.Update(lead.data(), lead.size());
    EntryChecksum entry;
    size_t at = 0;
    while (at < entryBytes.size()) {
      size_t piece = std::min<size_t>(entryBytes.size() - at, random() % 4097);
      UpdateChecksums(&entry, &data, entryBytes.data() + at, piece);
      at += piece;
    }
    Bytes area = lead;
    area.insert(area.end(), entryBytes.begin(), entryBytes.end());
    EXPECT_EQ(entry.Value(), SlowEntryChecksum(entryBytes.data(), entryBytes.size()));
    EXPECT_EQ(data.Value(), SlowDataChecksum(area.data(), area.size()));
  }
}

// Both checksums of `size` bytes summed in `spans` spans apart and joined in order.
// The packing sums its pieces so, on the threads that read them. Each span starts
// where the bytes before it end, from the byte before it.
void SumInSpans(EntryChecksum* entry, DataChecksum* data, const uint8_t* bytes, size_t size,
                unsigned spans) {
  std::vector<EntryChecksum> entrySpans(spans);
  std::vector<DataChecksum> dataSpans(spans);
  for (unsigned k = 0; k < spans; ++k) {
    const size_t from = size * k / spans;
    const size_t to = size * (k + 1) / spans;
    const uint32_t offset = static_cast<uint32_t>(from);  // indices wrap modulo 2^32
    entrySpans[k] =
        EntryChecksum::At(entry->Index() + offset, k == 0 ? entry->Prev() : bytes[from - 1]);
    dataSpans[k] =
        DataChecksum::At(data->Index() + offset, k == 0 ? data->Prev() : bytes[from - 1]);
    UpdateChecksums(&entrySpans[k], &dataSpans[k], bytes + from, to - from);
  }
  for (unsigned k = 0; k < spans; ++k) {
    entry->Join(entrySpans[k]);
    data->Join(dataSpans[k]);
  }
}

// Spans of each piece summed apart give the sums of one pass. Pieces take every size
// around a piece of the copies. Indices pass 2^32 inside a piece, where each span
// must start at its wrapped index.
TEST(ChecksumTest, SpansSummedApartEqualOnePass) {
  for (unsigned spans : {1u, 2u, 3u, 4u}) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE("spans " + std::to_string(spans) + ", seed " + std::to_string(seed));
      std::mt19937 random(seed);
      const uint32_t start = seed % 3 == 0 ? 0xFFFFFFFFu - random() % 200000 : random();
      const uint8_t prev = static_cast<uint8_t>(random());
      EntryChecksum entryAlone = EntryChecksum::At(start, prev);
      DataChecksum dataAlone = DataChecksum::At(start + 7, prev);
      EntryChecksum entryApart = entryAlone;
      DataChecksum dataApart = dataAlone;
      for (int piece = 0; piece < 6; ++piece) {
        const size_t size = (size_t{64} << 10) - 3 + random() % 300000;
        const Bytes bytes = archive_testing::PatternBytes(size, seed * 10 + piece);
        UpdateChecksums(&entryAlone, &dataAlone, bytes.data(), bytes.size());
        SumInSpans(&entryApart, &dataApart, bytes.data(), bytes.size(), spans);
      }
      EXPECT_EQ(entryApart.Value(), entryAlone.Value());
      EXPECT_EQ(dataApart.Value(), dataAlone.Value());
      EXPECT_EQ(entryApart.Index(), entryAlone.Index());
      EXPECT_EQ(dataApart.Prev(), dataAlone.Prev());
    }
  }
}

// The one-at-a-time sums over one span, by real division.
SpanSums SlowSpan(const Bytes& bytes, uint32_t indexA, uint8_t prevA, uint32_t indexB,
                  uint8_t prevB, bool both) {
  SpanSums sums;
  for (size_t k = 0; k < bytes.size(); ++k) {
    uint32_t a = k == 0 ? prevA : bytes[k - 1];
    uint32_t b = k == 0 ? prevB : bytes[k - 1];
    sums.quotientsA += static_cast<uint32_t>((uint64_t{indexA} + k) / (a + 1));
    if (both) sums.quotientsB += static_cast<uint32_t>((uint64_t{indexB} + k) / (b + 1));
    sums.plain += bytes[k];
    sums.high += bytes[k] >> 7;
  }
  return sums;
}

// Every form of the inner loop against real division, with indices anywhere in the
// 32-bit range and bytes that favour one divisor. Some spans end at 2^32; others lie
// around the point where the AVX-512 form refines its reciprocal once more.
TEST(ChecksumTest, EveryKernelMatchesRealDivision) {
  const ChecksumKernel kernels[] = {ChecksumKernel::kPortable, ChecksumKernel::kAvx2,
                                    ChecksumKernel::kAvx512};
  for (ChecksumKernel kernel : kernels) {
    if (!KernelAvailable(kernel)) {
      printf("kernel %d not available here\n", static_cast<int>(kernel));
      continue;
    }
    for (uint32_t seed = 1; seed <= 400; ++seed) {
      std::mt19937 random(seed);
      size_t size = seed <= 40 ? seed - 1 : random() % 3000;
      Bytes bytes = archive_testing::PatternBytes(size, seed);
      uint32_t fill = seed % 5;
      if (fill == 1) bytes.assign(size, 0xFF);  // divisor 256 throughout
      if (fill == 2) bytes.assign(size, 0);     // divisor 1 throughout
      auto pickIndex = [&](int choice) -> uint32_t {
        uint64_t top = (uint64_t{1} << 32) - size;
        switch (choice) {
          case 0:
            return 0;
          case 1:
            return static_cast<uint32_t>(top);
          case 2:
            return static_cast<uint32_t>(top - random() % 1000);
          case 3: {
            uint64_t limit = uint64_t{1} << 26;
            uint64_t around = limit - size + (random() % 64) - 32;
            return static_cast<uint32_t>(std::min<uint64_t>(around, top));
          }
          default:
            return static_cast<uint32_t>(random() % (top + 1));
        }
      };
      uint32_t indexA = pickIndex(static_cast<int>(random() % 5));
      uint32_t indexB = pickIndex(static_cast<int>(random() % 5));
      uint8_t prevA = static_cast<uint8_t>(random());
      uint8_t prevB = static_cast<uint8_t>(random());
      bool both = (seed & 1) != 0;
      SpanSums expected = SlowSpan(bytes, indexA, prevA, indexB, prevB, both);
      SpanSums got =
          SumSpan(kernel, bytes.data(), bytes.size(), indexA, prevA, indexB, prevB, both);
      ASSERT_EQ(got.quotientsA, expected.quotientsA)
          << "kernel " << static_cast<int>(kernel) << " seed " << seed << " index " << indexA;
      ASSERT_EQ(got.quotientsB, expected.quotientsB)
          << "kernel " << static_cast<int>(kernel) << " seed " << seed << " index " << indexB;
      ASSERT_EQ(got.plain, expected.plain) << "seed " << seed;
      ASSERT_EQ(got.high, expected.high) << "seed " << seed;
    }
  }
}

}  // namespace
