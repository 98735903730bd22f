// Longitude normalisation. Below 2^60 a turn (2^7 x 10125) is a whole number of units
// in the last place of the value. So removing one turn per step is exact, and the
// loop reaches the exact remainder, which fmod computes at once. Only the last step
// out of the negative range rounds, and it is done as the loop does it.

#include "navdb/geo_position.h"

#include <cmath>

#include "navdb/earth_model.h"

namespace teskar {

double NormalizeFarLongitude(double longitude) {
  // A few turns out: step as the loop does.
  if (longitude >= -4 * ArcSecondsPerTurn && longitude <= 4 * ArcSecondsPerTurn) {
    while (longitude > ArcSecondsPerTurn) longitude -= ArcSecondsPerTurn;
    while (longitude < 0) longitude += ArcSecondsPerTurn;
    return longitude;
  }
  if (!std::isfinite(longitude)) return 0.0;
  if (longitude > ArcSecondsPerTurn) {
    const double r = std::fmod(longitude, ArcSecondsPerTurn);  // exact, in [0, turn)
    return r == 0 ? ArcSecondsPerTurn : r;
  }
  if (longitude >= 0) return longitude;                      // -0.0 included, as it stands
  const double r = std::fmod(longitude, ArcSecondsPerTurn);  // exact, in (-turn, 0]
  // The last step of the loop: one addition, rounded; from an exact turn it gives +0.
  return r == 0 ? 0.0 : r + ArcSecondsPerTurn;
}

}  // namespace teskar
