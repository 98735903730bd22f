// Where a record lies: the latitude and longitude fields that a table's grid index
// reads (alat/alon, ilat/ilon, nlat/nlon, clat/clon, wlat/wlon, olat/olon), 8-byte
// little-endian floats in arc-seconds, north and east positive. The runway table
// has none.
//
// teskdb judges positions by its own rules, which the import does not apply (the
// grid takes any latitude): a position is impossible when either value is not
// finite or the latitude lies beyond 90 degrees either way. Distances are
// great-circle distances on a sphere of 6,371 km.

#ifndef TESKDB_POSITIONS_H_
#define TESKDB_POSITIONS_H_

#include <cstdint>
#include <string>

#include "navdb/db_definition.h"
#include "navdb/table_kind.h"

constexpr double kEarthRadiusKm = 6371.0;
constexpr double kArcSecondsPerDegree = 3600.0;

struct Position {
  double latitude = 0;   // arc-seconds
  double longitude = 0;  // arc-seconds
};

// The two position fields of a table, where its records hold them.
struct PositionFields {
  std::string latitudeTag;   // "alat"
  std::string longitudeTag;  // "alon"
  int32_t latitudeOffset = -1;
  int32_t longitudeOffset = -1;

  bool present() const { return latitudeOffset >= 0 && longitudeOffset >= 0; }
  // The position of `record`.
  // REQUIRES: present(), the record as long as the definition's records.
  Position Read(const uint8_t* record) const;
};

// The tags of the table's grid index (the first when it has several); false for a
// table without one.
bool PositionTags(const TableKind& kind, std::string* latitudeTag, std::string* longitudeTag);

// The position fields of records of `recordSize` bytes laid out by `definition`: the
// last field of each tag, as the grid index takes it, when its 8 bytes lie inside
// the record. Neither is present() when the table has no grid index or a field is
// missing or outside the record.
PositionFields FindPositionFields(const TableKind& kind, const DbDefinition& definition,
                                  int32_t recordSize);

// True when the latitude or the longitude is not finite, or the latitude lies
// beyond 90 degrees north or south.
bool ImpossiblePosition(const Position& position);

// True when the latitude alone makes a position impossible (not finite, beyond 90
// degrees); for a longitude only a value that is not finite does.
bool ImpossibleLatitude(double latitude);
bool ImpossibleLongitude(double longitude);

// The great-circle distance between two possible positions, in km.
double DistanceKm(const Position& a, const Position& b);

#endif  // TESKDB_POSITIONS_H_
