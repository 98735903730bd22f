// What an interrupted import leaves in an installation: the table files it unpacked
// into the installation's database folder (DATABASE\AIRPORT.DBD and the like, also a
// data file's ".NEW" copy and index files it rebuilt), and the half-written archive
// beside the real one (system\AIRPORT.EPD.TMP~). A finished import removes them all;
// the next import of the table overwrites and removes its own.

#ifndef TESKDB_LEFTOVER_FILES_H_
#define TESKDB_LEFTOVER_FILES_H_

#include "teskdb/finding.h"
#include "teskdb/installation.h"

// One finding per such file in `installation`, named as the installation names it.
Findings FindLeftoverFiles(const Installation& installation);

#endif  // TESKDB_LEFTOVER_FILES_H_
