// One import: identify the export's table, unpack its archive, check the record
// size, fold the records in, rebuild the table's indexes, repack the archive and
// delete the unpacked files. Both programs call this one operation; where their
// forms differ, it calls the hooks of run_frontend.h that each program supplies.

#ifndef IMPORT_IMPORT_RUN_H_
#define IMPORT_IMPORT_RUN_H_

// Imports the export file at `exportPath` (relative paths are taken against the
// working folder, the installation). True when the import completed; fatal outcomes
// end the process through FatalError.
bool ImportRun(const char* exportPath);

#endif  // IMPORT_IMPORT_RUN_H_
