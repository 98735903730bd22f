// A record's position as the spatial index keys see it: the latitude as stored and
// the longitude brought into one turn. Angles are arc-seconds.

#ifndef NAVDB_GEO_POSITION_H_
#define NAVDB_GEO_POSITION_H_

#include "navdb/earth_model.h"

namespace teskar {

// NormalizeLongitude's answer for any value, out of line for the values more than a
// turn out of range, which need loops or a remainder.
double NormalizeFarLongitude(double longitude);

// `longitude` brought into the closed range [0, 1296000] by whole turns. A value
// above 1296000 loses turns until it is at most 1296000 (so 2592000 gives 1296000,
// not 0). A negative value gains turns until it is at least 0 (-1296000 gives 0).
// Values in range, negative zero included, come back unchanged. Up to 2^60 in
// magnitude the result is exactly that of removing one turn at a time; beyond, where
// removing a turn no longer changes a double, it is the exact remainder by whole
// turns. Infinities and NaN, which no number of turns brings into range, give 0.
inline double NormalizeLongitude(double longitude) {
  // Stored longitudes lie within a turn of the range: one step each way at most,
  // taken as selects since east and west follow no pattern.
  if (longitude >= -ArcSecondsPerTurn && longitude <= 2 * ArcSecondsPerTurn) {
    longitude = longitude > ArcSecondsPerTurn ? longitude - ArcSecondsPerTurn : longitude;
    return longitude < 0 ? longitude + ArcSecondsPerTurn : longitude;
  }
  return NormalizeFarLongitude(longitude);
}

struct GeoPosition {
  double latitude;   // unchanged: neither normalised nor clamped
  double longitude;  // normalised by NormalizeLongitude

  GeoPosition(double latitude, double longitude)
      : latitude(latitude), longitude(NormalizeLongitude(longitude)) {}
};

}  // namespace teskar

#endif  // NAVDB_GEO_POSITION_H_
