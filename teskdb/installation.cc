#include "teskdb/installation.h"

#include <cstring>
#include <vector>

#include "import/install_locator.h"
#include "platform/file_probe.h"
#include "platform/folder_listing.h"
#include "platform/process.h"
#include "teskdb/command_end.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"

using namespace teskar;

namespace {

// The installation test TESKAR makes: the probe file is there and not empty.
bool HoldsInstallation(const std::string& folder) {
  return ProbeFileSize(nullptr, (folder + "\\system\\airport.epd").c_str()) > 0;
}

bool IsFolder(const std::string& path) {
  std::vector<platform::FolderEntry> entries;
  return platform::ListFolder(path.c_str(), &entries);
}

// "D:\sim\\" becomes "D:\sim"; a lone "/" stays, since the loop stops at one character.
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

}  // namespace

Installation Installation::Locate(const std::string& given) {
  if (!given.empty()) {
    std::string folder = WithoutTrailingSeparator(FromStartFolder(given));
    // The test TESKAR makes: teskdb creates its lock file in no other folder.
    if (!IsFolder(folder) || !HoldsInstallation(folder)) {
      EndCommand(kExitError, "no installation folder " + ShownText(given) +
                                 " (it holds no non-empty "
                                 "system\\airport.epd)");
    }
    return Installation(folder);
  }
  // The start folder is judged as TESKAR judges it: the probe file's relative path
  // against the working folder, which is still the start folder here. So a start
  // folder of any length works, and a 0-byte probe file counts as no installation.
  if (ProbeFileSize("system", "airport.epd") > 0) return Installation(FromStartFolder("."));

  char own[1024] = {};
  if (platform::OwnProgramFile(own, sizeof own)) {
    std::string folder = own;
    size_t cut = folder.find_last_of("\\/");
    if (cut != std::string::npos && cut > 0) {
      folder.resize(cut);
      if (HoldsInstallation(folder)) return Installation(folder);
    }
  }
  char registered[256] = {};
  if (ReadAppPathFolder(registered, sizeof registered - 1)) {
    std::string folder = WithoutTrailingSeparator(registered);
    if (IsFolder(folder)) return Installation(FromStartFolder(folder));
  }
  EndCommand(kExitError,
             "Zelvane cannot be located on this machine. Start teskdb in the installation "
             "folder or name it with --install FOLDER.");
}

std::string Installation::Path(const std::string& relative) const {
  return folder_ + "\\" + relative;
}
