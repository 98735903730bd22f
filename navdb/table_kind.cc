// The catalogue's fixed entries. The obstruction table's only index file is
// OBSTGLOB.DBI, announced as "Rebuilding OBSTRUCT.DBI index...": the stored files
// and the users' screens have always shown it so.

#include "navdb/table_kind.h"

#include <cstring>

#include "navdb/change_flags.h"

namespace teskar {

// Each row is positional, in TableKind's member order. indexCount is written by hand and must
// equal the number of index entries listed: a row with fewer than kMostIndexFiles leaves the rest
// zeroed, with null paths, so a walk over indexes has to stop at indexCount. The airport row fills
// all seven, and an eighth entry in a row compiles only with a larger kMostIndexFiles. An absent
// second field is "", not null. Two indexes may share a key field and differ in builder, as
// NAVVORID.DBI and NAVNDBID.DBI do on naid.
const TableKind kTableKinds[7] = {
    {TableAirport,
     "AIRPORT.DBD",
     "DATABASE\\AIRPORT.DBD",
     ".\\system\\airport.epd",
     "Airport",
     7,
     {{"DATABASE\\AIRPORT.DBI", IndexKind::kField, "akey", "", "Rebuilding AIRPORT.DBI index..."},
      {"DATABASE\\APRTSTAT.DBI", IndexKind::kPair, "actr", "asta",
       "Rebuilding APRTSTAT.DBI index..."},
      {"DATABASE\\APRTGLOB.DBI", IndexKind::kGrid, "alat", "alon",
       "Rebuilding APRTGLOB.DBI index..."},
      {"DATABASE\\APRTFAA.DBI", IndexKind::kField, "afaa", "", "Rebuilding APRTFAA.DBI index..."},
      {"DATABASE\\APRTICAO.DBI", IndexKind::kFallback, "aica", "afaa",
       "Rebuilding APRTICAO.DBI index..."},
      {"DATABASE\\APRTCTRY.DBI", IndexKind::kField, "actr", "", "Rebuilding APRTCTRY.DBI index..."},
      {"DATABASE\\APRTNAME.DBI", IndexKind::kField, "anam", "",
       "Rebuilding APRTNAME.DBI index..."}}},
    {TableRunway,
     "RUNWAY.DBD",
     "DATABASE\\RUNWAY.DBD",
     ".\\system\\runway.epd",
     "Runway",
     1,
     {{"DATABASE\\RUNWAY.DBI", IndexKind::kField, "rapt", "", "Rebuilding RUNWAY.DBI index..."}}},
    {TableNavaid,
     "NAVAID.DBD",
     "DATABASE\\NAVAID.DBD",
     ".\\system\\navaid.epd",
     "Navaid",
     5,
     {{"DATABASE\\NAVAID.DBI", IndexKind::kGrid, "nlat", "nlon", "Rebuilding NAVAID.DBI index..."},
      {"DATABASE\\NAVVORID.DBI", IndexKind::kVor, "naid", "", "Rebuilding NAVVORID.DBI index..."},
      {"DATABASE\\NAVNDBID.DBI", IndexKind::kNdb, "naid", "", "Rebuilding NAVNDBID.DBI index..."},
      {"DATABASE\\NAVVORNM.DBI", IndexKind::kVor, "nnam", "", "Rebuilding NAVVORNM.DBI index..."},
      {"DATABASE\\NAVNDBNM.DBI", IndexKind::kNdb, "nnam", "", "Rebuilding NAVNDBNM.DBI index..."}}},
    {TableIls,
     "ILS.DBD",
     "DATABASE\\ILS.DBD",
     ".\\system\\ils.epd",
     "ILS",
     3,
     {{"DATABASE\\ILS.DBI", IndexKind::kPair, "iapt", "irwy", "Rebuilding ILS.DBI index..."},
      {"DATABASE\\ILSGLOB.DBI", IndexKind::kGrid, "ilat", "ilon",
       "Rebuilding ILSGLOB.DBI index..."},
      {"DATABASE\\ILSLOCAL.DBI", IndexKind::kTypedGrid, "ilat", "ilon",
       "Rebuilding ILSLOCAL.DBI index..."}}},
    {TableWaypoint,
     "WAYPOINT.DBD",
     "DATABASE\\WAYPOINT.DBD",
     ".\\system\\waypoint.epd",
     "Waypoint",
     3,
     {{"DATABASE\\WAYPOINT.DBI", IndexKind::kGrid, "wlat", "wlon",
       "Rebuilding WAYPOINT.DBI index..."},
      {"DATABASE\\WPTNAME.DBI", IndexKind::kField, "wnam", "", "Rebuilding WPTNAME.DBI index..."},
      {"DATABASE\\WAYKEY.DBI", IndexKind::kField, "wkey", "", "Rebuilding WAYKEY.DBI index..."}}},
    {TableComm,
     "COMM.DBD",
     "DATABASE\\COMM.DBD",
     ".\\system\\comm.epd",
     "Communication",
     2,
     {{"DATABASE\\COMM.DBI", IndexKind::kField, "capt", "", "Rebuilding COMM.DBI index..."},
      {"DATABASE\\COMMGLOB.DBI", IndexKind::kGrid, "clat", "clon",
       "Rebuilding COMMGLOB.DBI index..."}}},
    {TableObstruct,
     "OBSTRUCT.DBD",
     "DATABASE\\OBSTRUCT.DBD",
     ".\\system\\obstruct.epd",
     "Obstruction",
     1,
     {{"DATABASE\\OBSTGLOB.DBI", IndexKind::kGrid, "olat", "olon",
       "Rebuilding OBSTRUCT.DBI index..."}}},
};

// This differs from the row order of kTableKinds: communications come before waypoints here and
// after them there. An entry is a flag, not a row number, so it leads to its table through
// TableKindByFlag.
const uint8_t kRebuildFlagOrder[7] = {TableAirport, TableRunway,   TableNavaid,  TableIls,
                                      TableComm,    TableWaypoint, TableObstruct};

// Scans the rows and returns a pointer into kTableKinds, which the caller does not own and which
// stays valid for the life of the program.
const TableKind* TableKindByHeaderName(const char* name) {
  // strcmp must not be given a null pointer, so this test comes before the loop.
  if (name == nullptr) return nullptr;
  for (const TableKind& kind : kTableKinds) {
    // The whole name has to match: "airport.dbd" finds nothing, and neither does the data file's
    // path with its folder.
    if (strcmp(kind.headerName, name) == 0) return &kind;
  }
  return nullptr;
}

const TableKind* TableKindByFlag(int flag) {
  for (const TableKind& kind : kTableKinds) {
    // Equality, not a bit test: 0x03, airport and runway together, matches no row. kind.flag is
    // promoted to int, so the obstruction flag 0x80 compares as 128; passed in from a signed char
    // it would arrive as -128 and give null.
    if (kind.flag == flag) return &kind;
  }
  return nullptr;
}

}  // namespace teskar
