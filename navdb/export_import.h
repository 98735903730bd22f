// Folding an export's records into the table it names, on the data file. The
// working object of the import (dex_importer.h) checks the export and the table's
// definition, then hands the work here.

#ifndef NAVDB_EXPORT_IMPORT_H_
#define NAVDB_EXPORT_IMPORT_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/export_header.h"
#include "navdb/table_bytes.h"
#include "navdb/table_merge.h"

namespace teskar {

// Applies the records of `exportFile` (its header is `exported`) to the table
// `tableName` in the database folder, looking each key up at `lookupOffset`. True
// when the import went through, including when it had nothing to change; false
// when it failed and changed nothing. `durable`: the new data file is on the disk
// before it replaces the old one; otherwise the data file, a scratch copy, is
// rewritten where it lies. A file that had to change but could not be written sets
// `*writeFailed`, and so does a table or definition that is there but would not
// open.
bool ApplyExport(FILE* exportFile, const ExportHeader& exported, const std::string& tableName,
                 int32_t lookupOffset, bool durable, bool* writeFailed);

// A data file with an export merged in, never written: the new file's bytes are
// formed from the stored file and the exported records each time they are read.
// The header carries the new count and the time of the merge; the records are the
// merge's; bytes after the stored record area stay where they lie. Most tables are
// merged in one pass and held as spans of the stored file, read where it lies; a
// table that is not strictly ascending is replayed on its records read whole, which
// are then held.
class MergedData : public TableBytes {
 public:
  struct Plan;
  explicit MergedData(std::unique_ptr<Plan> plan);
  ~MergedData() override;
  int64_t Size() const override;
  size_t ReadAt(int64_t offset, void* into, size_t size) const override;
  // True when the table holds the stored records read whole (the merge's path for
  // tables not strictly ascending): then it costs the data file's size in memory.
  bool HoldsStoredRecords() const;

 private:
  // Forms records [first, first + count) into `out`; false on a failed read.
  bool FormRecords(int64_t first, int64_t count, uint8_t* out) const;

  std::unique_ptr<Plan> plan_;
};

enum class ExportApplied {
  kApplied,      // the import went through; it may have changed nothing
  kNotImported,  // nothing could be imported (a key outside the record, say)
  kFailed,       // the stored records could not be read, or an interrupt
};

// Receives every record of the new table once, as the merge takes them, in spans of
// records back to back. The merge may take the table in parts at once, on several
// threads: Start(parts) comes first, then each part's records in their order to
// Taken(part, ...), one call at a time for each part. Start comes again when the
// merge starts over on its other code path and tells them all again.
class RecordsTaken {
 public:
  virtual ~RecordsTaken() = default;
  virtual void Start(size_t parts) = 0;
  virtual void Taken(size_t part, const uint8_t* records, size_t count) = 0;
};

// The import ApplyExport makes, on the data file `stored` (its bytes, header
// included, read where they lie) with the table's definition `definition`, as the
// import reads it: the key is its first field. The records of `exportFile` (its
// header is `exported`) are merged on the same code paths. When a record changed,
// `*merged` gets the new data file; it stays null otherwise. `taken`, when given, is
// handed the records of the new table as the merge takes them. REQUIRES: `stored`
// outlives `*merged`; its header fits it (ReadDataFileHeader).
ExportApplied ApplyExportTo(FILE* exportFile, const ExportHeader& exported,
                            const TableBytes& stored, const DbDefinition& definition,
                            std::unique_ptr<MergedData>* merged, RecordsTaken* taken = nullptr);

enum class MergeTold { kTold, kFailed };

// Tells `observer` what the import's merge does with each of the `exportedCount`
// records at `exported`, against the `header.count` stored records of
// `header.itemSize` bytes that lie back to back at `recordsAt` in `file` (an
// extracted data file after its header, or a data entry where it lies in an
// archive). The merge is the one ApplyExport runs, on the same code paths: streamed
// a piece at a time where the table allows it, the stored records read whole
// otherwise. Writes nothing. kFailed when the records cannot be read (or on an
// interrupt); what was told is then incomplete.
// REQUIRES: the key lies inside the record; header.itemSize > 0.
MergeTold TellMerge(FILE* file, int64_t recordsAt, const DbFileHeader& header,
                    const uint8_t* exported, int64_t exportedCount, const MergeKey& key,
                    MergeObserver* observer);

}  // namespace teskar

#endif  // NAVDB_EXPORT_IMPORT_H_
