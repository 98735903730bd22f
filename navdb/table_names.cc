/*
 * Swaps file extensions by string work alone; the disk is not consulted.
 */
#include "navdb/table_names.h"

namespace teskar {

std::string WithExtension(const std::string& path, const char* extension) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a directory: with ".DBT", A.B\FILE gives
  // A.B\FILE.DBT, not A.DBT.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

std::string DefinitionPathBeside(const std::string& dataPath) {
  return WithExtension(dataPath, ".DBT");
}

}  // namespace teskar
