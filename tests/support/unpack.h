// The unpacking half of an import, for tests that rebuild an archive by hand: mounts
// the archive, collects its entry names in order and extracts every entry.

#ifndef TESTS_SUPPORT_UNPACK_H_
#define TESTS_SUPPORT_UNPACK_H_

#include "foundation/dstring_list.h"

namespace testing_files {

// Appends each entry name of the archive at `path` to `names` (all but `skip`, when
// given), copies its description into `description` (256 bytes) and extracts every
// entry below the working folder. False when the archive does not mount, an entry
// cannot be read or the extraction is incomplete.
bool Unpack(const char* path, teskar::DStringList* names, char* description,
            const char* skip = nullptr);

}  // namespace testing_files

#endif  // TESTS_SUPPORT_UNPACK_H_
