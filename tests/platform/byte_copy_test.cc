// The byte copies that stand in for memmove, memcpy and memset on Windows
// (platform/byte_copy.h), compared with the C library's own on every short size,
// alignment and overlap. The faults they hunt: a byte written outside the block (the
// overlapping stores at its ends), a block that overlaps its source read after
// being written, a tail or head left out at a size next to a vector's, and a fill
// value taken as more than its low byte.

#include "platform/byte_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace teskar;

namespace {

constexpr size_t kGuard = 80;

// Every short size, and some beyond the 64-byte loop, one byte off its steps.
std::vector<size_t> Sizes() {
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 200; ++size) sizes.push_back(size);
  for (size_t size : {255, 256, 257, 1000, 4099, 70001}) sizes.push_back(size);
  return sizes;
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + seed);
  return bytes;
}

TEST(ByteCopy, BlocksApartCopyAsTheLibraryDoes) {
  for (size_t size : Sizes()) {
    const size_t offsets = size < 300 ? 16 : 3;
    for (size_t from = 0; from < offsets; ++from) {
      for (size_t to = 0; to < offsets; ++to) {
        const std::vector<uint8_t> source = Pattern(size + 2 * kGuard, 7);
        std::vector<uint8_t> ours = Pattern(size + 2 * kGuard, 99);
        std::vector<uint8_t> theirs = ours;
        void* returned = platform::MoveBytes(ours.data() + kGuard / 2 + to,
                                             source.data() + kGuard / 2 + from, size);
        std::memmove(theirs.data() + kGuard / 2 + to, source.data() + kGuard / 2 + from, size);
        ASSERT_EQ(returned, ours.data() + kGuard / 2 + to);
        ASSERT_EQ(ours, theirs) << "size " << size << " from " << from << " to " << to;
      }
    }
  }
}

TEST(ByteCopy, OverlappingBlocksMoveAsTheLibraryDoes) {
  for (size_t size : Sizes()) {
    for (int shift :
         {-70, -65, -64, -33, -17, -16, -15, -8, -1, 1, 2, 7, 15, 16, 17, 31, 63, 64, 65, 100}) {
      for (size_t at = 0; at < 4; ++at) {
        std::vector<uint8_t> ours = Pattern(size + 2 * kGuard + 200, 3);
        std::vector<uint8_t> theirs = ours;
        const size_t from = kGuard + 100 + at;
        const size_t to = static_cast<size_t>(static_cast<int>(from) + shift);
        platform::MoveBytes(ours.data() + to, ours.data() + from, size);
        std::memmove(theirs.data() + to, theirs.data() + from, size);
        ASSERT_EQ(ours, theirs) << "size " << size << " shift " << shift << " at " << at;
      }
    }
  }
}

TEST(ByteCopy, FillsAsTheLibraryDoesWithTheValuesLowByte) {
  for (size_t size : Sizes()) {
    for (size_t at = 0; at < 16; ++at) {
      for (int value : {0, 0x5A, 0xFF, -1, 0x180}) {
        std::vector<uint8_t> ours = Pattern(size + 2 * kGuard, 11);
        std::vector<uint8_t> theirs = ours;
        void* returned = platform::FillBytes(ours.data() + kGuard / 2 + at, value, size);
        std::memset(theirs.data() + kGuard / 2 + at, value, size);
        ASSERT_EQ(returned, ours.data() + kGuard / 2 + at);
        ASSERT_EQ(ours, theirs) << "size " << size << " at " << at << " value " << value;
      }
    }
  }
}

}  // namespace
