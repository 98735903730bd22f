// Positions as teskdb judges them. Where a record lies is the library's
// (navdb/position_fields.h); teskdb judges positions by its own rules, which the import does not
// apply (the grid takes any latitude): a position is impossible when either value is not finite or
// the latitude lies beyond 90 degrees either way. Distances are great-circle distances on a sphere
// of 6,371 km.

#ifndef TESKDB_POSITIONS_H_
#define TESKDB_POSITIONS_H_

#include <cstdint>
#include <string>

#include "navdb/position_fields.h"

constexpr double kEarthRadiusKm = 6371.0;
constexpr double kArcSecondsPerDegree = 3600.0;

struct Position {
  double latitude = 0;   // arc-seconds
  double longitude = 0;  // arc-seconds
};

// The position of `record` as the table's position fields give it.
// REQUIRES: fields.present(), the record as long as the definition's records.
Position ReadPosition(const teskar::PositionFields& fields, const uint8_t* record);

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
