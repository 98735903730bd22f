// Folding an export's records into the table it names, on the data file. The
// working object of the import (dex_importer.h) checks the export and the table's
// definition, then hands the work here.

#ifndef NAVDB_EXPORT_IMPORT_H_
#define NAVDB_EXPORT_IMPORT_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "navdb/export_header.h"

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

#endif  // NAVDB_EXPORT_IMPORT_H_
