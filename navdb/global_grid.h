// The grid the spatial indexes key their records by: 256 longitude cells of equal
// width and 256 latitude bands, 128 per hemisphere. Each band is as high in feet as a
// cell is wide at the band's lower limit. So cells stay roughly square up to about
// 85 degrees, and everything beyond falls in the last band.
//
// There is one process-wide grid, built during static initialisation and read-only
// afterwards; TheGlobalGrid() returns it built even when called from another
// translation unit's static initialiser. Angles are arc-seconds.

#ifndef NAVDB_GLOBAL_GRID_H_
#define NAVDB_GLOBAL_GRID_H_

#include <cmath>
#include <cstdint>

namespace teskar {

class GlobalGrid {
 public:
  static constexpr int kBandsPerHemisphere = 128;

  // Fills the cell width, the band heights and the band limits. The limits depend
  // on the last bits of each step, so the arithmetic is strictly double precision.
  void Build();

  // The cell 0..255 of a normalised longitude (see NormalizeLongitude): cell n covers
  // [n x 5062.5, (n + 1) x 5062.5); exactly 1296000 gives cell 0. Other values give
  // their cell number modulo 256; a non-finite value gives 0. Uses only constants.
  static int LongitudeCell(double longitude);

  // LongitudeCell of a longitude that NormalizeLongitude returned, so in
  // [0, 1296000] or negative zero: the same cell, found without a division. Below
  // 1296000 LongitudeCell gives exactly floor(longitude / 5062.5), as no value just
  // below a cell's start rounds up to it. A product with a reciprocal rounded up lands
  // on that cell or the next, and comparing with the exact start n x 5062.5 settles
  // it.
  static int NormalizedLongitudeCell(double longitude) {
    int cell = static_cast<int>(longitude * kCellsPerArcSecondUp);
    cell -= longitude < cell * kCellArcSeconds ? 1 : 0;
    return cell & 0xFF;
  }

  // The band 0..255 of a latitude: 0 at the south pole, 127 just south of the
  // equator, 128 from the equator (negative zero included) northwards, 255 at the
  // north pole. Absolute latitudes at or beyond the last limit, the poles and values
  // past them included, give 0 or 255; NaN gives 255. A pure function of the
  // latitude. The process-wide band cache names the band last found below the last
  // limit (latitudes beyond it leave it alone); it never changes an answer.
  // REQUIRES: Build() has run.
  int LatitudeBand(double latitude) const;

  // LatitudeBand with `*cache` standing in for the process-wide band cache: the
  // lookup leaves the band it finds there instead, and the process-wide cache alone,
  // so that lookups on several threads share nothing.
  int LatitudeBandFor(double latitude, int* cache) const {
    const double a = std::fabs(latitude);
    int band = kBandsPerHemisphere - 1;  // at or beyond the last limit, and NaN
    if (a < limits_[kBandsPerHemisphere]) {
      // The limits increase strictly, so exactly one band holds `a`. Its slice names
      // that band or the one before, so one comparison, taken without a branch,
      // settles it, and no lookup waits for the one before it. The cache ends as a
      // lookup through it leaves it: it names this band.
      band = firstBand_[static_cast<int>(a * (1 / kSliceWidth))];
      band += a >= limits_[band + 1] ? 1 : 0;
      *cache = band;
    }
    return latitude < 0 ? kBandsPerHemisphere - 1 - band : kBandsPerHemisphere + band;
  }

  // Width of a cell at the equator, feet.
  double cellWidth() const { return cellWidth_; }
  // Height in feet of the band that starts at limit k + 1; k in 0..127.
  double bandHeight(int k) const { return heights_[k]; }
  // Absolute latitude where band i of a hemisphere starts; i in 0..128, strictly
  // increasing from limit(0) = 0.
  double limit(int i) const { return limits_[i]; }

 private:
  // Latitudes are located through slices of kSliceWidth arc-seconds, narrower than
  // the narrowest band: firstBand_[s] is the band that holds the slice's start, and a
  // latitude in the slice lies in that band or the next.
  static constexpr double kSliceWidth = 256;
  static constexpr int kSlices = 1296000 / 4 / 256 + 1;
  static constexpr double kCellArcSeconds = 5062.5;  // 1296000 / 256
  // 1 / 5062.5 rounded up: the double just above the nearest one, which lies below.
  static constexpr double kCellsPerArcSecondUp = 0x1.9e409340f4582p-13;

  double cellWidth_ = 0;
  double heights_[kBandsPerHemisphere] = {};
  double limits_[kBandsPerHemisphere + 1] = {};
  uint8_t firstBand_[kSlices] = {};
};

// The process-wide grid, built on first use and at the latest during static
// initialisation of the library.
const GlobalGrid& TheGlobalGrid();

// The band index (0..127) that the last search of LatitudeBand found; starts at 0.
// Exposed so tests can show that its value never changes an answer.
int LatitudeBandCache();
void SetLatitudeBandCache(int band);

}  // namespace teskar

#endif  // NAVDB_GLOBAL_GRID_H_
