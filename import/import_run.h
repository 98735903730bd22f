// One import: identify the export's table, read its archive where it lies, check the
// record size, fold the records in, rebuild the table's indexes and write the new
// archive, all in one pass from the old archive to the new one
// (import/archive_pass.h). Both programs call this one operation. It reports
// through the Reporter the program hands in and returns how the run ended; what a
// program then does (a message, a box, an exit status) is the program's.

#ifndef IMPORT_IMPORT_RUN_H_
#define IMPORT_IMPORT_RUN_H_

#include "foundation/report.h"
#include "import/run_result.h"

namespace teskar {

// Imports the export file at `exportPath` (relative paths are taken against the
// working folder, the installation). An export that cannot be opened fails with
// "File not found: %s." before anything is reported. Once it is open, the run reports
// its heading (the export path), then its steps, the rebuilds' lines and the builds'
// running counts. An export that names no known table, or whose table has no archive,
// is nothing to do. A failed size check ("Invalid record size in export file.",
// "Corrupt database import file.") is a failed check.
//
// Once the export names a known table, the run holds the installation's lock
// (platform/install_lock.h) exclusively until it ends, waiting for another run first
// ("Waiting for another import to end..."); a lock file it cannot use ends it with
// "Cannot use the lock file %s." before anything changes. It writes nothing into the
// installation but its temporary archive, and deletes nothing but that file and what
// killed runs left (import/run_folder.h). An interrupt (foundation/safe_point.h)
// stops it at its next safe point: the temporary archive goes, the previous archive
// stays, and it ends with "Import interrupted.". Once the new archive is in place, an
// interrupt changes nothing. An archive that may not be replaced
// (platform::MayReplace) ends the run with "Cannot rebuild %s pod file." before
// anything is read; one that is there but cannot be read or mounted, names files that
// could not be unpacked below the installation, or lacks the table's definition or
// data file, with "Cannot extract files from %s pod file."; a new archive that cannot
// be written in full (a full disk) with "Cannot rebuild %s pod file."; running out of
// memory with "Not enough memory.".
// Each of these ends is a failure with its text.
// REQUIRES: `reporter` outlives the call.
RunResult ImportRun(const char* exportPath, Reporter* reporter);

}  // namespace teskar

#endif  // IMPORT_IMPORT_RUN_H_
