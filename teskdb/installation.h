// Where teskdb finds the installation it reads: the folder given with --install;
// else the folder it was started in, when that holds system\airport.epd; else the way
// TESKAR finds it: the program's own folder when that holds system\airport.epd, then
// the folder the simulator's setup registered (on Linux, the entry in the Wine
// prefix's registry, with its drive letters).

#ifndef TESKDB_INSTALLATION_H_
#define TESKDB_INSTALLATION_H_

#include <string>

class Installation {
 public:
  // Finds the installation; `given` is the --install folder ("" when none was
  // given). Ends the command (status 2) when no installation is found, or the given
  // folder is not there.
  // REQUIRES: no scratch folder exists yet (relative paths are the start folder's).
  static Installation Locate(const std::string& given);

  // The installation folder as an absolute library path.
  const std::string& folder() const { return folder_; }
  // The file `relative` (a library path such as "system\airport.epd") inside it.
  std::string Path(const std::string& relative) const;

 private:
  explicit Installation(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
};

#endif  // TESKDB_INSTALLATION_H_
