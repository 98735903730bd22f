// What runs that were killed leave in an installation, and its removal. An import
// writes nothing into the installation but its temporary archive beside the old one
// (archive/pod_archive.h). Earlier versions unpacked into a run folder inside the
// installation (TESKAR-RUN-...), which a kill could leave too; the next import
// removes those as well, and teskdb verify knows them.

#ifndef IMPORT_RUN_FOLDER_H_
#define IMPORT_RUN_FOLDER_H_

#include <string>

namespace teskar {

// Every run folder's name began with this prefix, followed by letters and digits
// (platform/new_files.h).
constexpr char kRunFolderPrefix[] = "TESKAR-RUN-";

// True when `name` (a name without folder, any case) has the form of a run folder.
bool IsRunFolderName(const std::string& name);

// Removes what runs that were killed left in the installation, the working folder:
// run folders at its top and temporary archives in its system folder, each only when
// its name has the form a run gives it, and only as itself: a folder that is a link
// or a file that is not a regular file is left alone, as is whatever cannot be
// removed (another user's folder). REQUIRES: the caller holds the lock.
void RemoveLeftovers();

}  // namespace teskar

#endif  // IMPORT_RUN_FOLDER_H_
