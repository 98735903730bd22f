// The archive checksums without a division per byte. The divisor prev + 1 takes only
// the values 1..256, so each has a precomputed reciprocal; a quotient is then one
// multiplication. Both checksums of a writer's bytes share the byte and the
// reciprocal, which is why they can be fed together.

#include "archive/checksum.h"

namespace {

// Reciprocals scaled by 2^56: r = ceil(2^56 / d). For n < 2^32 the product
// (n * 2^8) * r, taken above bit 64, is n / d exactly: with r = (2^56 + t) / d and
// 0 <= t < d, it equals n / d + n * t / (d * 2^56), and n * t / 2^56 < 2^-16 cannot
// carry the remainder (at most d - 1) over the next multiple of d.
struct Reciprocals {
  uint64_t scaled[256];
};

constexpr Reciprocals MakeReciprocals() {
  Reciprocals table{};
  for (uint64_t d = 1; d <= 256; ++d) table.scaled[d - 1] = ((uint64_t{1} << 56) + d - 1) / d;
  return table;
}

constexpr Reciprocals kReciprocals = MakeReciprocals();

// The 32-bit form (unsigned division by an invariant integer, after Granlund and
// Montgomery): with l = ceil(log2 d), m = floor(2^32 * (2^l - d) / d) + 1,
// t = (m * n) >> 32, the quotient is (t + ((n - t) >> min(l, 1))) >> max(l - 1, 0).
struct SmallReciprocals {
  uint32_t multiplier[256];
  uint8_t shift1[256];
  uint8_t shift2[256];
};

constexpr SmallReciprocals MakeSmallReciprocals() {
  SmallReciprocals table{};
  for (uint32_t d = 1; d <= 256; ++d) {
    uint32_t l = 0;
    while ((uint32_t{1} << l) < d) ++l;
    uint64_t excess = (uint64_t{1} << l) - d;
    table.multiplier[d - 1] = static_cast<uint32_t>((excess << 32) / d + 1);
    table.shift1[d - 1] = static_cast<uint8_t>(l < 1 ? l : 1);
    table.shift2[d - 1] = static_cast<uint8_t>(l > 1 ? l - 1 : 0);
  }
  return table;
}

constexpr SmallReciprocals kSmallReciprocals = MakeSmallReciprocals();

inline uint32_t Quotient32(uint32_t index, uint32_t prev) {
  uint32_t t = static_cast<uint32_t>((uint64_t{kSmallReciprocals.multiplier[prev]} * index) >> 32);
  return (t + ((index - t) >> kSmallReciprocals.shift1[prev])) >> kSmallReciprocals.shift2[prev];
}

#if defined(__SIZEOF_INT128__)
inline uint32_t Quotient(uint32_t index, uint32_t prev) {
  unsigned __int128 product =
      static_cast<unsigned __int128>(uint64_t{index} << 8) * kReciprocals.scaled[prev];
  return static_cast<uint32_t>(static_cast<uint64_t>(product >> 64));
}
#else
inline uint32_t Quotient(uint32_t index, uint32_t prev) { return Quotient32(index, prev); }
#endif

// One accumulator's state, shared by both checksums.
struct Stream {
  uint32_t* sum;
  uint32_t* index;
  uint8_t* prev;
};

// Adds `size` bytes to `a` and, when kBoth, to `b`. Within one run neither index
// wraps, so index + i is the true 32-bit index. The bytes count once: their plain sum
// for the entry form, and as signed values (the plain sum less 256 for each byte of
// 0x80 or more) for the data form.
template <bool kBoth, bool kSignedA>
void AddRun(const uint8_t* bytes, size_t size, Stream a, Stream b) {
  if (size == 0) return;
  uint32_t indexA = *a.index;
  uint32_t indexB = kBoth ? *b.index : 0;
  uint32_t quotientsA = Quotient(indexA, *a.prev);
  uint32_t quotientsB = kBoth ? Quotient(indexB, *b.prev) : 0;
  uint32_t plain = bytes[0];
  uint32_t high = bytes[0] >> 7;
  for (size_t i = 1; i < size; ++i) {
    uint32_t prev = bytes[i - 1];
    uint32_t byte = bytes[i];
    plain += byte;
    high += byte >> 7;
    quotientsA += Quotient(indexA + static_cast<uint32_t>(i), prev);
    if (kBoth) quotientsB += Quotient(indexB + static_cast<uint32_t>(i), prev);
  }
  uint32_t signedSum = plain - (high << 8);
  *a.sum += quotientsA + (kSignedA ? signedSum : plain);
  *a.index = indexA + static_cast<uint32_t>(size);
  *a.prev = bytes[size - 1];
  if (kBoth) {
    // b is always the data form when both are fed.
    *b.sum += quotientsB + signedSum;
    *b.index = indexB + static_cast<uint32_t>(size);
    *b.prev = bytes[size - 1];
  }
}

// Cuts the bytes where an index would pass 2^32, so each run sees true indices.
template <bool kBoth, bool kSignedA>
void Add(const uint8_t* bytes, size_t size, Stream a, Stream b) {
  while (size > 0) {
    uint64_t room = (uint64_t{1} << 32) - *a.index;
    if (kBoth && (uint64_t{1} << 32) - *b.index < room) room = (uint64_t{1} << 32) - *b.index;
    size_t run = room < size ? static_cast<size_t>(room) : size;
    AddRun<kBoth, kSignedA>(bytes, run, a, b);
    bytes += run;
    size -= run;
  }
}

}  // namespace

uint32_t IndexQuotient(uint32_t index, uint8_t prev) { return Quotient(index, prev); }

uint32_t IndexQuotient32(uint32_t index, uint8_t prev) { return Quotient32(index, prev); }

void EntryChecksum::Update(const uint8_t* data, size_t size) {
  Stream self{&sum_, &index_, &prev_};
  Add<false, false>(data, size, self, self);
}

uint32_t EntryChecksum::Of(const uint8_t* data, size_t size) {
  EntryChecksum checksum;
  checksum.Update(data, size);
  return checksum.Value();
}

void DataChecksum::Update(const uint8_t* data, size_t size) {
  Stream self{&sum_, &index_, &prev_};
  Add<false, true>(data, size, self, self);
}

uint32_t DataChecksum::Of(const uint8_t* data, size_t size) {
  DataChecksum checksum;
  checksum.Update(data, size);
  return checksum.Value();
}

void UpdateChecksums(EntryChecksum* entry, DataChecksum* data, const uint8_t* bytes, size_t size) {
  Add<true, false>(bytes, size, Stream{&entry->sum_, &entry->index_, &entry->prev_},
                   Stream{&data->sum_, &data->index_, &data->prev_});
}
