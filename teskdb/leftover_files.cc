/*
 * Lists what killed imports left behind by scanning the installation's top for run folders, then
 * DATABASE and SYSTEM for files with telltale endings. Names are compared in upper case but
 * reported as the disk spells them, and the findings are sorted by file at the end. Nothing is
 * deleted here.
 */
#include "teskdb/leftover_files.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "import/run_folder.h"
#include "platform/folder_listing.h"

using namespace teskar;

namespace {

constexpr char kLeftover[] = "left over from an interrupted import";

std::string Upper(std::string text) {
  // toupper is undefined for a negative char, hence the unsigned step for bytes above 127.
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first, since the subtraction would wrap around for a shorter text.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The entries of `installation`'s folder `name`, found without regard to case, and
// the folder's name as the disk spells it.
std::vector<platform::FolderEntry> FolderEntries(const Installation& installation, const char* name,
                                                 std::string* spelled) {
  std::vector<platform::FolderEntry> top;
  std::vector<platform::FolderEntry> entries;
  platform::ListFolder(installation.folder().c_str(), &top);
  for (const platform::FolderEntry& e : top) {
    // Only the disk's name is raised, so `name` must come in upper case.
    if (e.folder && Upper(e.name) == name) {
      *spelled = e.name;
      platform::ListFolder(installation.Path(e.name).c_str(), &entries);
      break;
    }
  }
  // Without a match this is empty and `spelled` stays unchanged; the callers' loops then never
  // read it.
  return entries;
}

}  // namespace

Findings FindLeftoverFiles(const Installation& installation) {
  Findings found;
  std::vector<platform::FolderEntry> top;
  platform::ListFolder(installation.folder().c_str(), &top);
  for (const platform::FolderEntry& e : top) {
    if (IsRunFolderName(e.name)) found.push_back({e.name, "-", kLeftover});
  }
  std::string folder;
  for (const platform::FolderEntry& e : FolderEntries(installation, "DATABASE", &folder)) {
    const std::string name = Upper(e.name);
    if (e.folder) continue;
    for (const char* tail : {".DBD", ".DBT", ".DBI", ".NEW"}) {
      if (EndsWith(name, tail)) {
        found.push_back({folder + "\\" + e.name, "-", kLeftover});
        break;
      }
    }
  }
  for (const platform::FolderEntry& e : FolderEntries(installation, "SYSTEM", &folder)) {
    // Matches both AIRPORT.EPD.TMP~ and AIRPORT.EPD-x7Qa2B.TMP~.
    if (!e.folder && EndsWith(Upper(e.name), ".TMP~")) {
      found.push_back({folder + "\\" + e.name, "-", kLeftover});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Finding& a, const Finding& b) { return a.file < b.file; });
  return found;
}
