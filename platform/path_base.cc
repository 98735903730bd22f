/*
 * Keeps one process-wide string that the setter replaces and the getter exposes by reference.
 */
#include "platform/path_base.h"

namespace teskar {

namespace platform {
namespace {

std::string& Base() {
  // Built on first use, so static initialisation order cannot matter.
  static std::string base;
  return base;
}

}  // namespace

void SetPathBase(const std::string& folder) { Base() = folder; }

const std::string& PathBase() { return Base(); }

}  // namespace platform

}  // namespace teskar
