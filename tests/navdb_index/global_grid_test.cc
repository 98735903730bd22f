// The grid the spatial keys are made from: the Earth constants to the bit, the band
// limits, bands and cells at and around their limits, longitude normalisation, and
// the band cache, which must never change an answer.

#include "navdb/global_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "navdb/earth_model.h"
#include "navdb/geo_position.h"
#include "tests/navdb_index/index_reference.h"

using namespace teskar;

namespace {

// Comparing representations tells -0.0 from 0.0, which == treats as equal, and would let a NaN
// match itself. The copy through memcpy reads the bits without breaking the aliasing rules.
uint64_t Bits(double v) {
  uint64_t b;
  memcpy(&b, &v, sizeof b);
  return b;
}

// Read during static initialisation of this file, before main, as the programs do.
const double limitSeenAtStart = TheGlobalGrid().limit(1);

// Patterns rather than tolerances, because one unit in the last place here carries into the cell
// width and the band limits. The quarter has the same mantissa as the full circumference with an
// exponent two lower, so it is exactly a fourth of it.
TEST(EarthModel, ConstantsHaveTheirExactBits) {
  struct Case {
    const char* name;
    double value;
    uint64_t bits;
  } cases[] = {
      {"Pi", Pi, 0x400921FB54442D28ull},
      {"HalfPi", HalfPi, 0x3FF921FB54442D28ull},
      {"ArcSecondsPerRadian", ArcSecondsPerRadian, 0x41092DC67331AD6Bull},
      {"EarthCircumferenceFeet", EarthCircumferenceFeet, 0x419F4A59FFFFFFFFull},
      {"EarthQuarterFeet", EarthQuarterFeet, 0x417F4A59FFFFFFFFull},
      {"EarthCircumferenceMiles", EarthCircumferenceMiles, Bits(24856.363636363632)},
  };
  for (const Case& c : cases) EXPECT_EQ(Bits(c.value), c.bits) << c.name;
  // The circumference sits one step below the round 131241600, about 1.5e-8 feet less, so
  // replacing it with the round number fails here.
  EXPECT_EQ(EarthCircumferenceFeet, std::nextafter(131241600.0, 0.0));
}

// Initialisation order between source files is unspecified, so a grid held in a plain global could
// still be zero when limitSeenAtStart reads it. The cell width is the circumference over 256:
// 131241600 / 256 = 512662.5, and the missing last step of the circumference shows as
// 512662.49999999994.
TEST(GlobalGrid, IsBuiltBeforeMain) {
  EXPECT_EQ(limitSeenAtStart, 5062.5);
  EXPECT_EQ(TheGlobalGrid().cellWidth(), 512662.49999999994);
}

TEST(GlobalGrid, LimitsMatchCheckValues) {
  const GlobalGrid& grid = TheGlobalGrid();
  EXPECT_EQ(grid.limit(0), 0.0);
  EXPECT_EQ(grid.limit(1), 5062.5);
  EXPECT_NEAR(grid.limit(2), 10123.4753, 5e-5);
  EXPECT_NEAR(grid.limit(64), 240380.3857, 5e-5);
  EXPECT_NEAR(grid.limit(127), 306284.3841, 5e-5);
  EXPECT_NEAR(grid.limit(128), 306718.6563, 5e-5);
  // The sum starts at one cell width because the band next to the equator is a full cell high.
  // bandHeight(0) is then the step from limit(1) to limit(2): 5060.9753 arc-seconds, or about
  // 512508 feet. The total therefore runs one height past limit(128).
  double s = grid.cellWidth();
  for (int k = 0; k < 128; ++k) {
    EXPECT_LT(grid.limit(k), grid.limit(k + 1)) << k;
    s += grid.bandHeight(k);
  }
  EXPECT_NEAR(s, 31103277.75, 0.01);
  // The cell width is 1/64 of the quarter circumference, so the cosine is taken at Pi / 128, the
  // latitude of limit(1). Exact equality also pins the order of the operations, since regrouping
  // them may round differently.
  EXPECT_EQ(grid.bandHeight(0),
            grid.cellWidth() * std::cos((grid.cellWidth() / EarthQuarterFeet) * HalfPi));
}

// Northern bands count up from 128 and southern ones down from 127: 162000 lies in band 35 of its
// hemisphere, giving 128 + 35 = 163 and 127 - 35 = 92. -0.0 counts as north because it is not less
// than zero. The last limit lies short of the pole at 324000, so anything beyond it stays in the
// outermost band, and NaN ends in 255.
TEST(GlobalGrid, LatitudeBandsAtAndAroundLimits) {
  const GlobalGrid& grid = TheGlobalGrid();
  struct Case {
    double latitude;
    int band;
  } cases[] = {
      {0.0, 128},       {-0.0, 128},   {-0.000000001, 127}, {5062.5, 129},  {-5062.5, 126},
      {5062.499, 128},  {162000, 163}, {-162000, 92},       {100000, 148},  {-100000, 107},
      {306718.66, 255}, {324000, 255}, {400000, 255},       {-324000, 0},   {-400000, 0},
      {1e300, 255},     {-1e300, 0},   {INFINITY, 255},     {-INFINITY, 0}, {NAN, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid.LatitudeBand(c.latitude), c.band) << c.latitude;
  }
  // Every limit starts its band, in both hemispheres; just below it is the band before.
  for (int i = 1; i < 128; ++i) {
    // For i = 1 this expects 129 at 5062.5, 126 at -5062.5, and 128 for the last double below
    // 5062.5.
    const double l = grid.limit(i);
    EXPECT_EQ(grid.LatitudeBand(l), 128 + i) << i;
    EXPECT_EQ(grid.LatitudeBand(-l), 127 - i) << i;
    EXPECT_EQ(grid.LatitudeBand(std::nextafter(l, 0.0)), 127 + i) << i;
  }
  // The last limit opens no band of its own: a result of 256 would not fit the three-digit range
  // of 0 to 255.
  EXPECT_EQ(grid.LatitudeBand(grid.limit(128)), 255);
  EXPECT_EQ(grid.LatitudeBand(std::nextafter(grid.limit(128), 0.0)), 255);
  EXPECT_EQ(grid.LatitudeBand(-std::nextafter(grid.limit(128), 0.0)), 0);
}

// A full turn wraps to cell 0 and a negative longitude counts back from 255. Infinities, NaN and
// 1e300 must still give a cell in range, and that cell is 0.
TEST(GlobalGrid, LongitudeCells) {
  struct Case {
    double longitude;
    int cell;
  } cases[] = {
      {0, 0},         {-0.0, 0},     {5062.5, 1},      {5062.4999, 0}, {648000, 128},
      {1295999, 255}, {1296000, 0},  {1290937.5, 255}, {10125, 2},     {1296000 + 5062.5, 1},
      {-5062.5, 255}, {INFINITY, 0}, {NAN, 0},         {1e300, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlobalGrid::LongitudeCell(c.longitude), c.cell) << c.longitude;
  }
  for (int n = 0; n < 256; ++n) {
    // Multiples of 5062.5 are exact in a double, so both sides of each boundary can be tested
    // without tolerance.
    EXPECT_EQ(GlobalGrid::LongitudeCell(n * 5062.5), n);
    EXPECT_EQ(GlobalGrid::LongitudeCell(std::nextafter((n + 1) * 5062.5, 0.0)), n);
  }
}

// Both ends of the range 0 to 1296000 are kept: positive whole turns land on 1296000, negative
// ones on 0. -1e-20 plus a turn rounds to 1296000 itself, so the upper end can also be reached
// from below zero.
TEST(NormalizeLongitude, BringsValuesIntoOneTurn) {
  struct Case {
    double in;
    double out;
  } cases[] = {
      {1296000, 1296000}, {1296001, 1}, {2592000, 1296000},     {-1, 1295999}, {-5062.5, 1290937.5},
      {-1296000, 0},      {0, 0},       {648000.25, 648000.25}, {-2592000, 0}, {3888000.5, 0.5},
      {-1e-20, 1296000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeLongitude(c.in), c.out) << c.in;
  }
  EXPECT_EQ(GlobalGrid::LongitudeCell(NormalizeLongitude(-5062.5)), 255);
  EXPECT_TRUE(std::signbit(NormalizeLongitude(-0.0)));  // in range, as it stands
  EXPECT_FALSE(std::signbit(NormalizeLongitude(-1296000)));
  EXPECT_FALSE(std::signbit(NormalizeLongitude(-2592000)));
}

// Bits are compared so that a zero of the wrong sign fails too. The seed is fixed and printed, so
// a failing value can be reproduced.
TEST(NormalizeLongitude, MatchesTurnByTurnLoop) {
  const uint32_t seed = 20240501;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> turns(-40.0, 40.0);
  for (int i = 0; i < 200000; ++i) {
    double v;
    switch (i % 4) {
      case 0:
        v = turns(random) * 1296000;
        break;
      case 1:
        v = std::round(turns(random)) * 1296000;  // exact multiples of a turn
        break;
      case 2:
        // The offset reaches 4e-8, a few units in the last place even at 40 turns, so it isn't
        // always rounded away.
        v = std::round(turns(random)) * 1296000 + (turns(random) * 1e-9);  // just off them
        break;
      default:
        v = std::round(turns(random) * 1296000 * 4) / 4;  // quarter arc-seconds
        break;
    }
    const double expected = index_reference::StepwiseNormalize(v);
    const double got = NormalizeLongitude(v);
    ASSERT_EQ(Bits(got), Bits(expected)) << "seed " << seed << " value " << v;
  }
}

// Taking a turn off 1e300 leaves it unchanged, and 9.0e18 would need about 7e12 steps, so a plain
// loop would hang. Only the range is checked for these, as their spacing is too coarse for a
// meaningful angle.
TEST(NormalizeLongitude, EndsForValuesNoLoopCouldReduce) {
  for (double v : {1e300, -1e300, 1e20, -1e20, 9.0e18}) {
    const double n = NormalizeLongitude(v);
    EXPECT_GE(n, 0.0) << v;
    EXPECT_LE(n, 1296000.0) << v;
  }
  EXPECT_EQ(NormalizeLongitude(INFINITY), 0.0);
  EXPECT_EQ(NormalizeLongitude(-INFINITY), 0.0);
  EXPECT_EQ(NormalizeLongitude(NAN), 0.0);
}

// Latitude is stored unclamped, even past the pole; LatitudeBand is what confines it to a band.
// The sign of -0.0 survives as well.
TEST(GeoPosition, KeepsLatitudeAndNormalisesLongitude) {
  const GeoPosition p(400000, -1);
  EXPECT_EQ(p.latitude, 400000);
  EXPECT_EQ(p.longitude, 1295999);
  const GeoPosition q(-0.0, 1296000);
  EXPECT_TRUE(std::signbit(q.latitude));
  EXPECT_EQ(q.longitude, 1296000);
}

// The band by definition: the first band whose range holds the absolute latitude.
int LinearBand(const GlobalGrid& grid, double latitude) {
  const double a = std::fabs(latitude);
  // This default stands when no range matches: latitudes at or beyond the last limit, and NaN, for
  // which every comparison is false.
  int band = 127;
  for (int i = 0; i < 128; ++i) {
    if (grid.limit(i) <= a && a < grid.limit(i + 1)) {
      band = i;
      break;
    }
  }
  return latitude < 0 ? 127 - band : 128 + band;
}

TEST(GlobalGrid, BandCacheNeverChangesAnAnswer) {
  const GlobalGrid& grid = TheGlobalGrid();
  const uint32_t seed = 77;
  std::mt19937 random(seed);
  std::vector<double> latitudes = {0, -0.0, 5062.5, -5062.5, 324000, -324000, 306718.66, NAN};
  for (int i = 1; i <= 128; ++i) {
    latitudes.push_back(grid.limit(i));
    latitudes.push_back(-std::nextafter(grid.limit(i), 0.0));
  }
  std::uniform_real_distribution<double> any(-400000, 400000);
  for (int i = 0; i < 2000; ++i) latitudes.push_back(any(random));
  std::vector<int> expected;
  // The expected bands come from the linear search, which takes no cached band, so a stale cache
  // cannot spoil both sides alike.
  for (double l : latitudes) expected.push_back(LinearBand(grid, l));
  for (int round = 0; round < 20; ++round) {
    std::vector<size_t> order(latitudes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    // Each round starts from an arbitrary cached band and a new order, so lookups follow both near
    // and distant predecessors.
    SetLatitudeBandCache(static_cast<int>(random() % 128));
    for (size_t i : order) {
      ASSERT_EQ(grid.LatitudeBand(latitudes[i]), expected[i])
          << "seed " << seed << " round " << round << " latitude " << latitudes[i];
    }
  }
  // Beyond the last limit the band is 127 of its hemisphere and the cache stays.
  SetLatitudeBandCache(42);
  EXPECT_EQ(grid.LatitudeBand(-500000), 0);
  EXPECT_EQ(LatitudeBandCache(), 42);
  // The cache holds the band within the hemisphere, without the 128: 20000 lies in band 3, so the
  // answer is 131 and the cache reads 3.
  EXPECT_EQ(grid.LatitudeBand(20000), 131);
  EXPECT_EQ(LatitudeBandCache(), 3);
}

// Values around `v`: itself and up to four steps of one unit in the last place each
// way.
void AddNeighbours(double v, std::vector<double>* out) {
  double down = v, up = v;
  out->push_back(v);
  for (int i = 0; i < 4; ++i) {
    down = std::nextafter(down, -INFINITY);
    up = std::nextafter(up, INFINITY);
    out->push_back(down);
    out->push_back(up);
  }
}

// Stored values no sound record holds, run through the same paths.
const double kExtremes[] = {INFINITY,
                            -INFINITY,
                            NAN,
                            -NAN,
                            1e300,
                            -1e300,
                            1.7976931348623157e308,
                            -1.7976931348623157e308,
                            4.9e-324,
                            -4.9e-324,
                            2.2250738585072014e-308,
                            -0.0,
                            0.0,
                            9.0e18,
                            -9.0e18};

// The variant under test is given only normalised longitudes, so each stored value passes through
// NormalizeLongitude first. An input of exactly 1296000 must still wrap to cell 0 in both.
TEST(GlobalGrid, CellWithoutDivisionMatchesLongitudeCell) {
  std::vector<double> stored;
  for (int n = 0; n <= 256; ++n) {
    AddNeighbours(n * 5062.5, &stored);
    AddNeighbours(n * 5062.5 - 1296000, &stored);  // west of the antimeridian
    AddNeighbours(n * 5062.5 + 1296000, &stored);
  }
  for (double v : kExtremes) stored.push_back(v);
  for (int i = 0; i <= 1 << 21; ++i) stored.push_back(i * (1296000.0 / (1 << 21)));
  const uint32_t seed = 4242;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> any(-1296000 * 3.0, 1296000 * 3.0);
  for (int i = 0; i < 1000000; ++i) stored.push_back(any(random));
  for (double v : stored) {
    const double longitude = NormalizeLongitude(v);
    ASSERT_EQ(GlobalGrid::NormalizedLongitudeCell(longitude), GlobalGrid::LongitudeCell(longitude))
        << "seed " << seed << " stored " << v << " normalised " << longitude;
  }
}

TEST(GlobalGrid, BandLookupMatchesDefinitionEverywhere) {
  const GlobalGrid& grid = TheGlobalGrid();
  // One comparison after the slice suffices only while every band is wider than a
  // slice (256 arc-seconds).
  for (int i = 0; i < 128; ++i) EXPECT_GT(grid.limit(i + 1) - grid.limit(i), 256.0) << i;
  std::vector<double> latitudes;
  for (int i = 0; i <= 128; ++i) {
    AddNeighbours(grid.limit(i), &latitudes);
    AddNeighbours(-grid.limit(i), &latitudes);
  }
  // The bound runs one slice past the pole, to 1266 * 256 = 324096, so the slice holding 324000
  // has both its edges tested.
  for (int s = 0; s * 256 <= 324000 + 256; ++s) {
    AddNeighbours(s * 256.0, &latitudes);
    AddNeighbours(-s * 256.0, &latitudes);
  }
  for (double pole : {324000.0, -324000.0}) AddNeighbours(pole, &latitudes);
  for (double v : kExtremes) latitudes.push_back(v);
  for (int i = -(1 << 20); i <= 1 << 20; ++i) latitudes.push_back(i * (330000.0 / (1 << 20)));
  // One cache is carried through the whole list, so each lookup starts from the band its
  // predecessor left, including after infinities and NaN.
  int cache = 0;
  for (double l : latitudes) {
    ASSERT_EQ(grid.LatitudeBandFor(l, &cache), LinearBand(grid, l)) << l;
  }
}

}  // namespace
