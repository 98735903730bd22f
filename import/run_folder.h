// The folder of one import run. A run unpacks its archive into a folder it makes
// afresh inside the installation, works there and removes it with all it holds.
// Nothing the archive names and nothing another user planted in the installation
// can then be written, followed or deleted by the run: every file of the run lies
// below a folder that only it made and that only its owner may enter.
//
// While the run works, relative library paths are formed against this folder
// (platform/path_base.h), which is how the table engine's files
// ("database\AIRPORT.DBD" and the like) land in it. The working folder stays the
// installation throughout.

#ifndef IMPORT_RUN_FOLDER_H_
#define IMPORT_RUN_FOLDER_H_

#include <string>

namespace teskar {

// Every run folder's name begins with this prefix, followed by letters and digits
// (platform/new_files.h).
constexpr char kRunFolderPrefix[] = "TESKAR-RUN-";

// True when `name` (a name without folder, any case) has the form of a run folder.
bool IsRunFolderName(const std::string& name);

class RunFolder {
 public:
  RunFolder() = default;
  // Remove().
  ~RunFolder() { Remove(); }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Makes the folder inside the working folder; false when it cannot.
  // REQUIRES: not made yet.
  bool Make();

  // Forms relative library paths against the folder from now on.
  // REQUIRES: Make() succeeded.
  void Enter();

  // Forms relative paths against the working folder again, then removes the folder
  // and everything below it, never following a link. Nothing when it was not made.
  // REQUIRES: no file below it is open (Windows removes no open file).
  void Remove();

 private:
  std::string native_;  // absolute, native; empty when not made
};

// Removes what runs that were killed left in the installation, the working folder:
// run folders at its top and temporary archives in its system folder, each only when
// its name has the form a run gives it, and only as itself: a folder that is a link
// or a file that is not a regular file is left alone, as is whatever cannot be
// removed (another user's folder). REQUIRES: the caller holds the lock.
void RemoveLeftovers();

}  // namespace teskar

#endif  // IMPORT_RUN_FOLDER_H_
