// Building the band table and mapping positions to cells and bands.

#include "navdb/global_grid.h"

#include <algorithm>
#include <cmath>

#include "navdb/earth_model.h"

// The 32-bit Windows build computes with the x87 unit, whose wider registers would
// round the band build's steps differently; these two functions must round every
// step to double, as the index files that already exist were built.
#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE2_MATH__)
#define NAVDB_DOUBLE_MATH __attribute__((target("sse2,fpmath=sse")))
#else
#define NAVDB_DOUBLE_MATH
#endif

namespace {

// Shared by every caller and kept outside the grid object: the band the last linear
// search found. Unsynchronised; the programs are single-threaded.
int bandCache = 0;

GlobalGrid BuiltGrid() {
  GlobalGrid grid;
  grid.Build();
  return grid;
}

}  // namespace

NAVDB_DOUBLE_MATH void GlobalGrid::Build() {
  const double w = EarthCircumferenceFeet * 0.00390625;
  cellWidth_ = w;
  limits_[0] = 0;
  double s = w;
  for (int k = 0; k < kBandsPerHemisphere; ++k) {
    const double angle = (s / EarthQuarterFeet) * HalfPi;
    const double d = w * std::cos(angle);
    limits_[k + 1] = ArcSecondsPerRadian * angle;
    heights_[k] = d;
    s = s + d;
  }
}

NAVDB_DOUBLE_MATH int GlobalGrid::LongitudeCell(double longitude) {
  const double q = (longitude * 256) / (3600.0 * 360.0);
  if (!std::isfinite(q)) return 0;
  // The low 8 bits of the truncated value in two's complement are its remainder
  // modulo 256 taken into 0..255; fmod keeps that exact for values no int can hold.
  double m = std::fmod(std::trunc(q), 256.0);
  if (m < 0) m += 256.0;
  return static_cast<int>(m);
}

int GlobalGrid::LatitudeBand(double latitude) const {
  const double a = std::fabs(latitude);
  int band = bandCache;
  if (!(limits_[band] <= a && a < limits_[band + 1])) {
    if (a < limits_[kBandsPerHemisphere]) {
      // The limits increase strictly, so the first band whose range holds `a` is the
      // only one, and a binary search finds the same band as a walk from band 0.
      band = static_cast<int>(std::upper_bound(limits_, limits_ + kBandsPerHemisphere + 1, a) -
                              limits_) -
             1;
      bandCache = band;
    } else {
      band = kBandsPerHemisphere - 1;  // the cache keeps its value
    }
  }
  return latitude < 0 ? kBandsPerHemisphere - 1 - band : kBandsPerHemisphere + band;
}

const GlobalGrid& TheGlobalGrid() {
  static const GlobalGrid grid = BuiltGrid();
  return grid;
}

int LatitudeBandCache() { return bandCache; }
void SetLatitudeBandCache(int band) {
  if (band >= 0 && band < GlobalGrid::kBandsPerHemisphere) bandCache = band;
}

namespace {
// Builds the grid before the program's entry function runs, as the programs expect.
[[maybe_unused]] const GlobalGrid& builtAtStart = TheGlobalGrid();
}  // namespace
