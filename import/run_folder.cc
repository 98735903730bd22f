/*
 * Clears an installation of what killed runs left behind, judging by name and file type. Each
 * listing is complete before its first removal, so deleting cannot disturb the walk.
 */
#include "import/run_folder.h"

#include <cctype>
#include <vector>

#include "archive/pod_archive.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/new_files.h"
#include "platform/temp_folder.h"
#include "platform/working_folder.h"

namespace teskar {

bool IsRunFolderName(const std::string& name) {
  const size_t prefix = sizeof kRunFolderPrefix - 1;
  // The exact length is tested first, which keeps the prefix loop inside the name. The prefix
  // counts 11 characters without its terminator.
  if (name.size() != prefix + platform::kNewNameLength) return false;
  for (size_t i = 0; i < prefix; ++i) {
    // Only the name is upper-cased, so the prefix constant must stay in capitals. The cast keeps
    // negative char values out of toupper.
    if (toupper(static_cast<unsigned char>(name[i])) != kRunFolderPrefix[i]) return false;
  }
  for (size_t i = prefix; i < name.size(); ++i) {
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

void RemoveLeftovers() {
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(".", &entries);
  for (const platform::FolderEntry& e : entries) {
    if (IsRunFolderName(e.name) && platform::IsFolderItself(e.name.c_str())) {
      platform::RemoveFolderTree(platform::NativePath(e.name.c_str()).c_str());
    }
  }
  // The system folder is found as the archives are, through a link too.
  platform::ListFolder("system", &entries);
  for (const platform::FolderEntry& e : entries) {
    if (!e.folder && IsTemporaryArchiveName(e.name)) {
      platform::RemoveRegularFile(("system\\" + e.name).c_str());
    }
  }
}

}  // namespace teskar
