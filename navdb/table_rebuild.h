// The rebuild of one table's indexes after an import has changed its data file:
// every index file of the table's catalogue row (table_kind.h) is deleted, then
// built again from the data file, each build announced with one ReportStep line
// to the importer's reporter.

#ifndef NAVDB_TABLE_REBUILD_H_
#define NAVDB_TABLE_REBUILD_H_

#include <cstdint>

#include "navdb/db_definition.h"
#include "navdb/pending_build.h"
#include "navdb/table_bytes.h"
#include "navdb/table_kind.h"

namespace teskar {

class DexImporter;

// Deletes the index files of `table` by their lower-case names, in catalogue order,
// then builds each one again on `importer`, the working object of the builds.
// Nothing stops a rebuild: a file that cannot be deleted is passed over (and noted
// as a failed write when it is still there), a build that finds nothing to do
// returns and the next one runs. An interrupt drops the builds still to come and is
// noted as a failed write. Each index file built is noted as rebuilt. The builds of
// a large table run in parallel (platform/thread_budget.h); those in hand from the
// start then read the data file together where each would read it on one thread.
void RebuildTableIndexes(const TableKind& table, DexImporter* importer);

// The same builds, in the same order and with the same reports, on the data file
// `data` (its bytes) and its definition as the builders read it, each index made
// afresh and handed to `output` instead of written to disk. Deletes nothing: no
// index file is read. REQUIRES: `data` and `output` outlive the call.
void RebuildTableIndexesInto(const TableKind& table, DexImporter* importer, const TableBytes& data,
                             const DbDefinition& definitionForIndex, IndexOutput* output);

// Tests only: true has the builds in hand from the start read the data file
// together whatever the thread counts (where each build reads on one thread, they
// always do); false gives the machine's choice back.
void ShareRecordReadsForTests(bool share);

}  // namespace teskar

#endif  // NAVDB_TABLE_REBUILD_H_
