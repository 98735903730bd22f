// Building the band table and mapping positions to cells and bands.

#include "navdb/global_grid.h"

#include <cmath>
#include <cstdint>

#include "navdb/earth_model.h"

namespace teskar {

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
// search found. Unsynchronised: only the thread that drives an import or a rebuild
// uses it; builds computed on other threads keep a cache of their own
// (LatitudeBandFor) and leave their last band here when they finish.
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
  int band = 0;
  for (int slice = 0; slice < kSlices; ++slice) {
    const double start = slice * kSliceWidth;
    while (band < kBandsPerHemisphere - 1 && start >= limits_[band + 1]) ++band;
    firstBand_[slice] = static_cast<uint8_t>(band);
  }
}

NAVDB_DOUBLE_MATH int GlobalGrid::LongitudeCell(double longitude) {
  const double q = (longitude * 256) / (3600.0 * 360.0);
  if (q > -2147483648.0 && q < 2147483648.0) {
    return static_cast<int>(static_cast<uint32_t>(static_cast<int32_t>(q)) & 0xFF);
  }
  if (!std::isfinite(q)) return 0;
  // The low 8 bits of the truncated value in two's complement are its remainder
  // modulo 256 taken into 0..255; fmod keeps that exact for values no int can hold.
  double m = std::fmod(std::trunc(q), 256.0);
  if (m < 0) m += 256.0;
  return static_cast<int>(m);
}

int GlobalGrid::LatitudeBand(double latitude) const {
  return LatitudeBandFor(latitude, &bandCache);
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

}  // namespace teskar
