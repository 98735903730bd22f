// The catalogue's fixed entries.

#include "navdb/table_kind.h"

#include <cstring>

#include "navdb/change_flags.h"

const TableKind kTableKinds[7] = {
    {TableAirport, "AIRPORT.DBD", "DATABASE\\AIRPORT.DBD", ".\\system\\airport.epd", "Airport",
     &DexImporter::RebuildAirportIndexes},
    {TableRunway, "RUNWAY.DBD", "DATABASE\\RUNWAY.DBD", ".\\system\\runway.epd", "Runway",
     &DexImporter::RebuildRunwayIndexes},
    {TableNavaid, "NAVAID.DBD", "DATABASE\\NAVAID.DBD", ".\\system\\navaid.epd", "Navaid",
     &DexImporter::RebuildNavaidIndexes},
    {TableIls, "ILS.DBD", "DATABASE\\ILS.DBD", ".\\system\\ils.epd", "ILS",
     &DexImporter::RebuildIlsIndexes},
    {TableWaypoint, "WAYPOINT.DBD", "DATABASE\\WAYPOINT.DBD", ".\\system\\waypoint.epd", "Waypoint",
     &DexImporter::RebuildWaypointIndexes},
    {TableComm, "COMM.DBD", "DATABASE\\COMM.DBD", ".\\system\\comm.epd", "Communication",
     &DexImporter::RebuildCommIndexes},
    {TableObstruct, "OBSTRUCT.DBD", "DATABASE\\OBSTRUCT.DBD", ".\\system\\obstruct.epd",
     "Obstruction", &DexImporter::RebuildObstructIndexes},
};

const uint8_t kRebuildFlagOrder[7] = {TableAirport, TableRunway,   TableNavaid,  TableIls,
                                      TableComm,    TableWaypoint, TableObstruct};

const TableKind* TableKindByHeaderName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const TableKind& kind : kTableKinds) {
    if (strcmp(kind.headerName, name) == 0) return &kind;
  }
  return nullptr;
}

const TableKind* TableKindByFlag(int flag) {
  for (const TableKind& kind : kTableKinds) {
    if (kind.flag == flag) return &kind;
  }
  return nullptr;
}
