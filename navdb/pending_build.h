// One index build split into three steps. The middle one, which reads the records
// and lays out the entries, can then run on another thread while the calling thread
// writes the index built before it. The first and last steps do every file
// operation but the reading of the open data file, every report and every change to
// shared state. So a build in steps touches the same files in the same order, and
// reports the same texts, as one built in a single call.

#ifndef NAVDB_PENDING_BUILD_H_
#define NAVDB_PENDING_BUILD_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/report.h"
#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/index_kind.h"
#include "navdb/table_bytes.h"

namespace teskar {

class IndexPieces;
class SharedRecordReading;

// Where a build given the bytes of its data file puts its index file: an archive's
// entry, say, instead of a file on disk.
class IndexOutput {
 public:
  virtual ~IndexOutput() = default;
  // Writes the index file `indexPath` (as the build was given it): the
  // kDbIndexHeaderSize bytes of `header`, then the pieces of `entries`. False when
  // it cannot. Runs on the calling thread.
  virtual bool WriteIndex(const char* indexPath, const uint8_t* header,
                          const IndexPieces& entries) = 0;
};

class PendingBuild {
 public:
  struct State;

  PendingBuild();  // a build with nothing to do

  // The first step of the build of `kind`: the data file, its definition and the
  // index file opened and the key planned (`tag` and `secondTag` as that builder
  // takes them; kinds of one field ignore `secondTag`). Leaves the data file's
  // header in `header` and its definition in `definition`, as the builders always
  // have. A data file or definition that is there but cannot be opened, unlike a
  // missing one, sets `*writeFailed`.
  static PendingBuild Prepare(IndexKind kind, const char* dataPath, const char* indexPath,
                              const char* tag, const char* secondTag, DbFileHeader* header,
                              DbDefinition* definition, bool* writeFailed);
  // The same first step on the data file `data` (its bytes, header included) and
  // its definition as the builders read it (ReadDefinitionForIndex), for an index
  // made afresh that Finish() hands to `output`. Leaves the header and the
  // definition in `header` and `definition`, as Prepare does. Opens no file.
  // REQUIRES: `data` and `output` outlive the build.
  static PendingBuild PrepareOnBytes(IndexKind kind, const TableBytes& data,
                                     const DbDefinition& definitionForIndex, const char* indexPath,
                                     const char* tag, const char* secondTag, DbFileHeader* header,
                                     DbDefinition* definition, IndexOutput* output);

  // One index file whose size is wanted.
  struct IndexToSize {
    IndexKind kind;
    const char* tag;
    const char* secondTag;
  };
  // The size in bytes of the index file each build of `indexes` made by
  // PrepareOnBytes on `data` would write, or -1 for one that writes none; the
  // records are read once for all of them.
  static std::vector<int64_t> IndexFileSizes(const TableBytes& data,
                                             const DbDefinition& definitionForIndex,
                                             const std::vector<IndexToSize>& indexes);

  // The same sizes, counted from the records of the data file as they go by
  // (records of `recordSize` bytes, given in any order, each once), for a data file
  // that is never read whole, such as a table being merged. REQUIRES: recordSize > 0.
  class SizeCount {
   public:
    SizeCount(const DbDefinition& definitionForIndex, int32_t recordSize,
              const std::vector<IndexToSize>& indexes);
    ~SizeCount();
    void Add(const uint8_t* records, size_t count);
    // Adds the records `other` counted (made with the same arguments), so that parts
    // of a table can be counted apart, on threads of their own.
    void Join(const SizeCount& other);
    std::vector<int64_t> Sizes() const;

   private:
    struct Plans;
    std::unique_ptr<Plans> plans_;
  };

  PendingBuild(PendingBuild&&) noexcept;
  PendingBuild& operator=(PendingBuild&&) noexcept;
  // Closes what the build still holds, writing nothing.
  ~PendingBuild();

  // True when the data file, its definition and the index file were all usable, so
  // that Compute() has records to read.
  bool HasWork() const;

  // Has Compute() read the records through `shared`, with the other builds of the
  // same data file that use it at the same time, so that each piece of the file is
  // read once for all of them. REQUIRES: `shared` outlives Compute().
  void ReadWith(SharedRecordReading* shared);

  // Has Compute() read the records on at least `threads` threads: for a build that
  // has the processors to itself, where the budget reads on fewer.
  void ReadOnThreads(unsigned threads);

  // Reads the records through the data file opened by the first step and lays out
  // the index, in memory. Touches no other file, reports nothing and changes no
  // shared state, so it may run on any thread. Runs once.
  void Compute();

  // Reports the running record counts to `reporter`, writes the index file and closes every file
  // of the build. False when the index file could not be opened, created or written
  // in full. REQUIRES: Compute() has run when HasWork().
  bool Finish(Reporter* reporter);

 private:
  explicit PendingBuild(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace teskar

#endif  // NAVDB_PENDING_BUILD_H_
