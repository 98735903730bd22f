// Which archive entry names may become files. Names come from archive files, which
// are outside input: a name may only ever designate a file below the working folder
// (the installation), whatever the archive says.

#ifndef ARCHIVE_ENTRY_NAME_H_
#define ARCHIVE_ENTRY_NAME_H_

namespace teskar {

// True when `name`, taken relative to the working folder, stays below it: not
// absolute, no drive or other ':', and no component that is empty, "..", or dots and
// blanks only (which Windows folds into "." or ".."). A lone "." is allowed.
bool EntryNameStaysBelow(const char* name);

}  // namespace teskar

#endif  // ARCHIVE_ENTRY_NAME_H_
