// The fuzz targets' outcome counts. See tally.h.

#include "fuzz/harness/tally.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace fuzz {
namespace {

// Keeps named counters in one sorted map, and the first Tally call registers Print to run at exit.
// The map is never freed, so no static destructor can remove it before Print reads it.
std::map<std::string, long>& Counts() {
  static std::map<std::string, long>* counts = new std::map<std::string, long>();
  return *counts;
}

void Print() {
  if (Counts().empty()) return;
  fprintf(stderr, "tally:");
  for (const auto& [name, count] : Counts()) fprintf(stderr, " %s=%ld", name.c_str(), count);
  fprintf(stderr, "\n");
}

}  // namespace

void Tally(const char* name) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    atexit(Print);
  }
  ++Counts()[name];
}

}  // namespace fuzz
