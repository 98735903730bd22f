// One import: identify the export's table, unpack its archive, check the record
// size, fold the records in, rebuild the table's indexes, repack the archive and
// delete the unpacked files. Both programs call this one operation; where their
// forms differ, it calls the hooks of run_frontend.h that each program supplies.

#ifndef IMPORT_IMPORT_RUN_H_
#define IMPORT_IMPORT_RUN_H_

// Imports the export file at `exportPath` (relative paths are taken against the
// working folder, the installation). True when the import completed; fatal outcomes
// end the process through FatalError.
//
// Once the export names a known table, the run holds the installation's lock
// (platform/install_lock.h) exclusively until its run folder is gone, waiting for
// another run first ("Waiting for another import to end..."); a lock file it cannot
// use ends it with "Cannot use the lock file %s." before anything changes. It unpacks
// into a run folder of its own (import/run_folder.h) and deletes nothing but that
// folder, its temporary archive and what killed runs left. An interrupt
// (foundation/safe_point.h) stops it at its next safe point: the run folder and any
// temporary archive go, the previous archive stays, and it ends with "Import
// interrupted.". Once the new archive is in place, an interrupt changes nothing. An
// archive that may not be replaced (platform::MayReplace) ends the run with "Cannot
// rebuild %s pod file." before anything is unpacked; one that is there but cannot be
// read or mounted, or lacks the table's definition or data file, with "Cannot extract
// files from %s pod file."; running out of memory with "Not enough memory.".
bool ImportRun(const char* exportPath);

#endif  // IMPORT_IMPORT_RUN_H_
