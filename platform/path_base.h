// The folder that relative library paths are formed against. By default that is the
// working folder. An import points it at its run folder while it works there, so that
// every file the table engine names ("database\AIRPORT.DBD" and the like) lands in
// the run's own folder, without the working folder ever changing during a run.

#ifndef PLATFORM_PATH_BASE_H_
#define PLATFORM_PATH_BASE_H_

#include <string>

namespace teskar {

namespace platform {

// From now on, relative library paths are taken against `folder`, an absolute native
// path; an empty one goes back to the working folder. Absolute and drive paths are
// not affected. REQUIRES: no other thread uses the file layer meanwhile.
void SetPathBase(const std::string& folder);

// The folder set by SetPathBase, or empty.
const std::string& PathBase();

}  // namespace platform

}  // namespace teskar

#endif  // PLATFORM_PATH_BASE_H_
