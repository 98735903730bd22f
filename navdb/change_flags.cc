// The seven table names and their flags.

#include "navdb/change_flags.h"

#include <cstring>
#include <string>

namespace teskar {

namespace {

struct NamedFlag {
  const char* name;
  int flag;
};

constexpr NamedFlag kFlags[] = {
    {"AIRPORT", TableAirport},   {"RUNWAY", TableRunway}, {"COMM", TableComm},
    {"ILS", TableIls},           {"NAVAID", TableNavaid}, {"WAYPOINT", TableWaypoint},
    {"OBSTRUCT", TableObstruct},
};

}  // namespace

int ChangeFlagForName(const char* name) {
  if (name == nullptr) return 0;
  for (const NamedFlag& entry : kFlags) {
    if (strcmp(entry.name, name) == 0) return entry.flag;
  }
  // 0 has no bit set, so combining it with other flags changes nothing.
  return 0;
}

int ChangeFlagForTableFile(const char* fileName) {
  if (fileName == nullptr) return 0;
  std::string name(fileName);
  // "AIRPORT.DBD" is looked up as "AIRPORT" and gives 0x01. "AIRPORT.OLD.DBD" loses just its last
  // part, and "AIRPORT.OLD" matches no name, so it gives 0.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return ChangeFlagForName(name.c_str());
}

}  // namespace teskar
