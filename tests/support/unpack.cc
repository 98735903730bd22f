/*
 * Gathers an archive's entry names in index order and then extracts every entry, so a name left
 * out through `skip` is still extracted, and names appended before a failed read stay in the list.
 */
#include "tests/support/unpack.h"

#include <cstring>

#include "archive/pod_archive.h"

using namespace teskar;

namespace testing_files {

bool Unpack(const char* path, DStringList* names, char* description, const char* skip) {
  PodArchive source(path);
  if (!source.IsMounted()) return false;
  source.GetDescription(description);
  for (uint32_t i = 0; i < source.EntryCount(); ++i) {
    PodEntry entry;
    char name[64] = {};
    if (!source.GetEntry(i, &entry)) return false;
    entry.GetName(name);
    if (skip == nullptr || strcmp(name, skip) != 0) names->Append(new DString(name));
  }
  return source.ExtractAll();
}

}  // namespace testing_files
