// What an import that was killed leaves in an installation: its run folder
// (TESKAR-RUN-... at the top, import/run_folder.h) and the half-written archive
// beside the real one (system\AIRPORT.EPD-x7Qa2B.TMP~). The next import removes
// them, but not a run folder another user's run left (only its owner may enter it).
// Earlier versions unpacked into the installation's database folder itself, and
// left their files there (DATABASE\AIRPORT.DBD and the like, a data file's ".NEW"
// copy, index files) and their archive as system\AIRPORT.EPD.TMP~; the imports no
// longer delete those by name, so they are named here too.

#ifndef TESKDB_LEFTOVER_FILES_H_
#define TESKDB_LEFTOVER_FILES_H_

#include "teskdb/finding.h"
#include "teskdb/installation.h"

// One finding per such file in `installation`, named as the installation names it.
Findings FindLeftoverFiles(const Installation& installation);

#endif  // TESKDB_LEFTOVER_FILES_H_
