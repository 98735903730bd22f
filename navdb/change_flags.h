// The byte of one-bit flags that the export import returns to name the table it
// changed, so that the import run knows whose indexes to rebuild. Bit 0x20 belongs
// to no table and is never set.

#ifndef NAVDB_CHANGE_FLAGS_H_
#define NAVDB_CHANGE_FLAGS_H_

namespace teskar {

// Unscoped so that both TableAirport and ChangeFlags::TableAirport name a flag and
// the flags combine as plain ints.
enum ChangeFlags : int {
  TableAirport = 0x01,
  TableRunway = 0x02,
  TableComm = 0x04,
  TableIls = 0x08,
  TableNavaid = 0x10,
  TableWaypoint = 0x40,
  TableObstruct = 0x80,
};

// The flag of the table whose name, without extension, is `name` ("AIRPORT",
// "RUNWAY", "COMM", "ILS", "NAVAID", "WAYPOINT", "OBSTRUCT"), compared exactly and
// case-sensitively; 0 for any other name or a null one.
int ChangeFlagForName(const char* name);

// The flag of a data file name such as "AIRPORT.DBD": the name is cut at its last
// '.' (when it has one) and looked up as above.
int ChangeFlagForTableFile(const char* fileName);

}  // namespace teskar

#endif  // NAVDB_CHANGE_FLAGS_H_
