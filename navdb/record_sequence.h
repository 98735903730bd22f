// The evolving order of a table's records during an import, as a sequence of record
// numbers with positional access. Reading or replacing the number at a position,
// and inserting one before a position, each cost O(log n) plus a move inside one
// block of at most 2048 numbers. This is what lets the import carry out the table's
// own binary searches, probe by probe, without moving records on disk.

#ifndef NAVDB_RECORD_SEQUENCE_H_
#define NAVDB_RECORD_SEQUENCE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace teskar {

class RecordSequence {
 public:
  // The sequence 0, 1, ..., count - 1.
  explicit RecordSequence(uint32_t count);

  int64_t size() const { return size_; }
  // REQUIRES: 0 <= position < size().
  uint32_t Get(int64_t position) const;
  void Set(int64_t position, uint32_t value);
  // Inserts `value` so that it stands at `position` afterwards.
  // REQUIRES: 0 <= position <= size().
  void Insert(int64_t position, uint32_t value);
  // The whole sequence in order.
  std::vector<uint32_t> ToVector() const;

 private:
  // Block `block` and the place inside it of `position`.
  void Locate(int64_t position, size_t* block, size_t* place) const;
  void RebuildTree();

  std::vector<std::vector<uint32_t>> blocks_;
  std::vector<int64_t> tree_;  // Fenwick tree of block sizes, 1-based
  int64_t size_ = 0;
};

}  // namespace teskar

#endif  // NAVDB_RECORD_SEQUENCE_H_
