// The folder teskdb was started in is the one process-wide value: the working
// folder returns to it before a scratch folder is removed.

#include "teskdb/scratch_folder.h"

#include "platform/process.h"
#include "platform/temp_folder.h"
#include "platform/working_folder.h"
#include "teskdb/command_end.h"

using namespace teskar;

namespace {

std::string startFolder;

// Leaves the folder before removing it: Windows will not remove a folder that is a
// process's working folder.
void Remove(const std::string& path) {
  platform::SetWorkingFolder(startFolder.c_str());
  platform::RemoveFolderTree(path.c_str());
}

}  // namespace

void RecordStartFolder() { platform::CurrentFolder(&startFolder); }

std::string FromStartFolder(const std::string& path) {
  std::string absolute = platform::AbsolutePath(path);
  return absolute.empty() ? path : absolute;
}

ScratchFolder::ScratchFolder() {
  if (!platform::MakeTempFolder("teskdb-", &path_)) {
    EndCommand(kExitError, "cannot make a temporary folder (TMPDIR or TEMP)");
  }
  if (!platform::SetWorkingFolder(path_.c_str())) {
    platform::RemoveFolderTree(path_.c_str());
    EndCommand(kExitError, "cannot work in the temporary folder " + path_);
  }
}

ScratchFolder::~ScratchFolder() { Remove(path_); }
