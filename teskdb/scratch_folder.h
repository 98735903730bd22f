// The private temporary folder of one teskdb run: where archive entries are
// unpacked, indexes rebuilt and an import tried out, so that the installation itself
// is never written. It lies under TMPDIR (POSIX) or %TEMP% (Windows).
//
// While it exists it is the working folder, so that the library's relative paths
// ("database\AIRPORT.DBD") land in it; every path teskdb passes on is absolute by
// then. It is removed when the object goes: when the command returns, and when it
// ends early through CommandEnd, a misuse of the library's lists among them
// (EndCommandOnMisuse).

#ifndef TESKDB_SCRATCH_FOLDER_H_
#define TESKDB_SCRATCH_FOLDER_H_

#include <string>

// Notes the working folder teskdb was started in, which the working folder returns
// to before a scratch folder is removed. Call first thing in main.
void RecordStartFolder();

// `path`, relative to the folder teskdb was started in, made absolute.
// REQUIRES: RecordStartFolder() was called; no scratch folder exists yet.
std::string FromStartFolder(const std::string& path);

class ScratchFolder {
 public:
  // Makes the folder and makes it the working folder. Ends the command (status 2)
  // when it cannot. At most one exists at a time.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder's absolute path.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

#endif  // TESKDB_SCRATCH_FOLDER_H_
