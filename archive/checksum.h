// The two checksums of the extended archive layout. EntryChecksum covers one entry's
// bytes; DataChecksum covers the whole data area behind the directory. For bytes
// b0, b1, ... both add, for each index i, the byte and the quotient i / (prev + 1),
// where prev is the byte before (0 before the first). EntryChecksum adds the byte as
// 0..255, DataChecksum as -128..127. Sums, indices and quotients are 32-bit unsigned
// and wrap, as the files were written.
//
// Both are accumulators fed in pieces of any size, so a writer computes them in the
// same pass as its copy; the result does not depend on how the bytes were cut. Each
// byte's term depends only on its index and the byte before it, so pieces may also
// be summed apart, in parallel, and joined in order (At, Join). The divisor is always
// 1..256, so no byte costs a division: see checksum_kernels.h.

#ifndef ARCHIVE_CHECKSUM_H_
#define ARCHIVE_CHECKSUM_H_

#include <cstddef>
#include <cstdint>

namespace teskar {

class EntryChecksum;
class DataChecksum;

// Adds the same bytes to both accumulators in one pass over them; the same as
// entry->Update(...) followed by data->Update(...).
void UpdateChecksums(EntryChecksum* entry, DataChecksum* data, const uint8_t* bytes, size_t size);

class EntryChecksum {
 public:
  EntryChecksum() = default;
  // An accumulator that stands `index` bytes into its bytes, after the byte `prev`,
  // with nothing summed yet. Fed the bytes from there on, it holds their partial
  // sum, which Join() adds to the accumulator of the bytes before.
  static EntryChecksum At(uint32_t index, uint8_t prev);
  // Adds the partial sum of `later`, which starts where this accumulator stands.
  void Join(const EntryChecksum& later);
  // Bytes added so far (modulo 2^32, as the indices run).
  uint32_t Index() const { return index_; }
  // The last byte added (0 before the first).
  uint8_t Prev() const { return prev_; }
  // Adds the next `size` bytes.
  void Update(const uint8_t* data, size_t size);
  // The checksum of all bytes added so far (0 for none).
  uint32_t Value() const { return sum_; }
  // The checksum of `size` bytes at once.
  static uint32_t Of(const uint8_t* data, size_t size);

 private:
  friend void UpdateChecksums(EntryChecksum*, DataChecksum*, const uint8_t*, size_t);
  uint32_t sum_ = 0;
  uint32_t index_ = 0;
  uint8_t prev_ = 0;
};

class DataChecksum {
 public:
  DataChecksum() = default;
  // As for EntryChecksum.
  static DataChecksum At(uint32_t index, uint8_t prev);
  void Join(const DataChecksum& later);
  uint32_t Index() const { return index_; }
  uint8_t Prev() const { return prev_; }
  void Update(const uint8_t* data, size_t size);
  uint32_t Value() const { return sum_; }
  static uint32_t Of(const uint8_t* data, size_t size);

 private:
  friend void UpdateChecksums(EntryChecksum*, DataChecksum*, const uint8_t*, size_t);
  uint32_t sum_ = 0;
  uint32_t index_ = 0;
  uint8_t prev_ = 0;
};

}  // namespace teskar

#endif  // ARCHIVE_CHECKSUM_H_
