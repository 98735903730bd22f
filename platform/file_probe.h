// The file probe behind the installation test and the run's size checks: a file's
// size, told apart from a file that is missing or cannot be opened.

#ifndef PLATFORM_FILE_PROBE_H_
#define PLATFORM_FILE_PROBE_H_

#include <cstdint>

namespace teskar {

// The size in bytes of the file `name` in `folder`, or -1 when the file cannot be
// opened for reading. The folder is ignored when the name holds a '\' or the folder
// is null or empty. 0 is a valid size; a size beyond what 32 bits tell reads as
// INT32_MAX. Kept outside the platform namespace: the locator and the run have
// always called it by this name.
int32_t ProbeFileSize(const char* folder, const char* name);

}  // namespace teskar

#endif  // PLATFORM_FILE_PROBE_H_
