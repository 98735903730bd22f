// The position rules of teskdb.

#include "teskdb/positions.h"

#include <cmath>

using namespace teskar;

namespace {

// Latitudes are in arc-seconds, so the limit is 90 * 3600 = 324000. The test against it is strict:
// a pole itself is possible.
constexpr double kQuarterTurn = 90 * kArcSecondsPerDegree;
constexpr double kPi = 3.14159265358979323846;

double Radians(double arcSeconds) { return arcSeconds / kArcSecondsPerDegree * kPi / 180.0; }

}  // namespace

Position ReadPosition(const PositionFields& fields, const uint8_t* record) {
  Position position;
  fields.Read(record, &position.latitude, &position.longitude);
  return position;
}

bool ImpossibleLatitude(double latitude) {
  // A NaN compares false with everything, so without the finite test it would pass the range
  // check.
  return !std::isfinite(latitude) || std::fabs(latitude) > kQuarterTurn;
}

bool ImpossibleLongitude(double longitude) { return !std::isfinite(longitude); }

bool ImpossiblePosition(const Position& position) {
  return ImpossibleLatitude(position.latitude) || ImpossibleLongitude(position.longitude);
}

double DistanceKm(const Position& a, const Position& b) {
  // The haversine form, which stays exact for short distances.
  const double lat1 = Radians(a.latitude);
  const double lat2 = Radians(b.latitude);
  const double dLat = lat2 - lat1;
  // No wrap at 180 degrees is needed: the squared sine below gives a difference of 359 degrees the
  // same result as 1 degree.
  const double dLon = Radians(b.longitude - a.longitude);
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Rounding can lift h just above 1 for nearly opposite points, where asin would give NaN.
  return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::fmin(1.0, h)));
}
