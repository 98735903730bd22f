// One block that holds every entry name of an archive, each zero-terminated, one
// after another. An archive allocates its names once, sized from its checked entry
// count, rather than once per name; the entries point into the block.

#ifndef ARCHIVE_NAME_POOL_H_
#define ARCHIVE_NAME_POOL_H_

#include <cstddef>

namespace teskar {

class NamePool {
 public:
  NamePool() = default;
  NamePool(const NamePool&) = delete;
  NamePool& operator=(const NamePool&) = delete;
  ~NamePool();

  // Replaces the block by a zero-filled one of `capacity` bytes; every name handed
  // out before is gone. False, with an empty pool, when the block cannot be had.
  bool Reset(size_t capacity);
  // Frees the block.
  void Clear();

  // Copies `length` characters of `text` and a terminator to the fill position and
  // returns the copy, which lives as long as the block. Null, with nothing stored,
  // when the copy does not fit.
  const char* Add(const char* text, size_t length);

  size_t Capacity() const { return capacity_; }

 private:
  char* block_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

}  // namespace teskar

#endif  // ARCHIVE_NAME_POOL_H_
