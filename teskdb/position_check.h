// verify --positions: the installed records whose position (positions.h) is
// impossible, which are faults, and those at exactly 0,0, which are only listed: a
// position of 0,0 is where a record lands whose position was never filled in, but
// a few real ones lie there too.

#ifndef TESKDB_POSITION_CHECK_H_
#define TESKDB_POSITION_CHECK_H_

#include <cstdio>
#include <string>

#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/table_kind.h"
#include "teskdb/finding.h"

// Reads the `header.count` records of the data file `data` (named `file` in the
// findings) and adds to `faults` the first `listed` records with an impossible
// position (then one line counting the rest), to `zero` likewise those at 0,0.
// Each line names the record's key and its two position values as dump writes them.
// Nothing is added for a table without position fields.
// REQUIRES: the header is sound and the records fill the file.
void CheckPositions(FILE* data, const teskar::DbFileHeader& header, const teskar::TableKind& kind,
                    const teskar::DbDefinition& definition, const std::string& file, int listed,
                    Findings* faults, Findings* zero);

#endif  // TESKDB_POSITION_CHECK_H_
