// The archive checksums as accumulators over the quotient sums of checksum_kernels.h.
// Both checksums of a writer's bytes share the bytes and the divisors, which is why
// they can be fed together.

#include "archive/checksum.h"

#include "archive/checksum_kernels.h"

namespace teskar {

namespace {

// One accumulator's state, whichever checksum it belongs to.
struct Stream {
  uint32_t* sum;
  uint32_t* index;
  uint8_t* prev;
};

// The signed sum of the bytes: the plain sum less 256 for each byte of 0x80 or more.
uint32_t SignedSum(const SpanSums& sums) { return sums.plain - (sums.high << 8); }

// Adds `size` bytes to `a` (signed when kSignedA) and, when `b` is given, to `b` as
// the data form. The bytes are cut where an index would pass 2^32, so that each span
// sees its true 32-bit indices.
template <bool kSignedA>
void Add(const uint8_t* bytes, size_t size, Stream a, const Stream* b) {
  const ChecksumKernel kernel = BestKernel();
  while (size > 0) {
    uint64_t room = (uint64_t{1} << 32) - *a.index;
    if (b != nullptr && (uint64_t{1} << 32) - *b->index < room) {
      room = (uint64_t{1} << 32) - *b->index;
    }
    size_t span = room < size ? static_cast<size_t>(room) : size;
    SpanSums sums = SumSpan(kernel, bytes, span, *a.index, *a.prev, b != nullptr ? *b->index : 0,
                            b != nullptr ? *b->prev : 0, b != nullptr);
    *a.sum += sums.quotientsA + (kSignedA ? SignedSum(sums) : sums.plain);
    *a.index += static_cast<uint32_t>(span);
    *a.prev = bytes[span - 1];
    if (b != nullptr) {
      *b->sum += sums.quotientsB + SignedSum(sums);
      *b->index += static_cast<uint32_t>(span);
      *b->prev = bytes[span - 1];
    }
    bytes += span;
    size -= span;
  }
}

}  // namespace

void EntryChecksum::Update(const uint8_t* data, size_t size) {
  Add<false>(data, size, Stream{&sum_, &index_, &prev_}, nullptr);
}

uint32_t EntryChecksum::Of(const uint8_t* data, size_t size) {
  EntryChecksum checksum;
  checksum.Update(data, size);
  return checksum.Value();
}

void DataChecksum::Update(const uint8_t* data, size_t size) {
  Add<true>(data, size, Stream{&sum_, &index_, &prev_}, nullptr);
}

uint32_t DataChecksum::Of(const uint8_t* data, size_t size) {
  DataChecksum checksum;
  checksum.Update(data, size);
  return checksum.Value();
}

void UpdateChecksums(EntryChecksum* entry, DataChecksum* data, const uint8_t* bytes, size_t size) {
  Stream b{&data->sum_, &data->index_, &data->prev_};
  Add<false>(bytes, size, Stream{&entry->sum_, &entry->index_, &entry->prev_}, &b);
}

EntryChecksum EntryChecksum::At(uint32_t index, uint8_t prev) {
  EntryChecksum checksum;
  checksum.index_ = index;
  checksum.prev_ = prev;
  return checksum;
}

void EntryChecksum::Join(const EntryChecksum& later) {
  sum_ += later.sum_;
  index_ = later.index_;
  prev_ = later.prev_;
}

DataChecksum DataChecksum::At(uint32_t index, uint8_t prev) {
  DataChecksum checksum;
  checksum.index_ = index;
  checksum.prev_ = prev;
  return checksum;
}

void DataChecksum::Join(const DataChecksum& later) {
  sum_ += later.sum_;
  index_ = later.index_;
  prev_ = later.prev_;
}

}  // namespace teskar
