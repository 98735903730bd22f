// Whether an index file in an archive is byte for byte what the table's rebuild makes
// from the table's data file: the rebuilt file in the scratch folder against the
// archive's entry, the index header's time stamp (bytes 12 to 15) aside, since it
// says when the file was built.

#ifndef TESKDB_INDEX_COMPARISON_H_
#define TESKDB_INDEX_COMPARISON_H_

#include <string>

#include "teskdb/finding.h"
#include "teskdb/table_archive.h"

// Compares entry `entry` of `archive` with the rebuilt index file `rebuilt` (a
// library path) and adds a finding to `found` when they differ, named `name`: the
// first index entry that differs (entries count from 0) and how many do, or the
// difference in their entry counts or headers. Ends the command (status 2) when
// either cannot be read.
void CompareIndex(const TableArchive& archive, uint32_t entry, const std::string& rebuilt,
                  const std::string& name, Findings* found);

#endif  // TESKDB_INDEX_COMPARISON_H_
