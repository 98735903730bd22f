// The bytes of a table's file, wherever they lie: a file on disk, an entry where it
// lies in an archive, or a table merged in memory that was never written. The
// builds and the merge read a table through this one interface, so the same code
// paths serve the files on disk and the one pass between archives.

#ifndef NAVDB_TABLE_BYTES_H_
#define NAVDB_TABLE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace teskar {

class TableBytes {
 public:
  virtual ~TableBytes() = default;
  // The file's length in bytes, or -1 when it cannot be had.
  virtual int64_t Size() const = 0;
  // Reads up to `size` bytes at `offset` into `into` and returns how many it read:
  // fewer at the end or on an error. Several threads may read at once.
  virtual size_t ReadAt(int64_t offset, void* into, size_t size) const = 0;
};

// `size` bytes of the open `file` from `base` on: a whole file (base 0, its
// length), or an archive entry where it lies.
class FileBytes : public TableBytes {
 public:
  FileBytes(FILE* file, int64_t base, int64_t size) : file_(file), base_(base), size_(size) {}
  int64_t Size() const override { return size_; }
  size_t ReadAt(int64_t offset, void* into, size_t size) const override;

 private:
  FILE* file_;
  int64_t base_;
  int64_t size_;
};

}  // namespace teskar

#endif  // NAVDB_TABLE_BYTES_H_
