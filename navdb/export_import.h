// Folding an export's records into the table it names, on the data file. The
// working object of the import (dex_importer.h) checks the export and the table's
// definition, then hands the work here.

#ifndef NAVDB_EXPORT_IMPORT_H_
#define NAVDB_EXPORT_IMPORT_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "navdb/db_file_header.h"
#include "navdb/export_header.h"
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
