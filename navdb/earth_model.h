// The spherical Earth the latitude/longitude grid is laid on. Every value is fixed at
// compile time (constant-initialised), so the grid built during static initialisation
// always finds them set, whatever order the translation units start in.
//
// The values are computed in double precision in exactly the order written. The band
// limits stored in index files depend on their last bits, so keep the expressions as
// they stand (Pi in particular is the short literal, not full-precision pi).

#ifndef NAVDB_EARTH_MODEL_H_
#define NAVDB_EARTH_MODEL_H_

namespace teskar {

// IEEE 754 bits 400921FB 54442D28.
inline constexpr double Pi = 3.1415926535898;
// IEEE 754 bits 3FF921FB 54442D28.
inline constexpr double HalfPi = Pi / 2;
// 206264.8062470959, IEEE 754 bits 41092DC6 7331AD6B.
inline constexpr double ArcSecondsPerRadian = 3600.0 * (180.0 / Pi);
// 21600 nautical miles of 6076 feet, in statute miles of 5280 feet: 24856.363636363632.
inline constexpr double EarthCircumferenceMiles = ((1.0 / 5280.0) * 6076.0) * 21600.0;
// One unit in the last place below 131241600 (IEEE 754 bits 419F4A59 FFFFFFFF).
inline constexpr double EarthCircumferenceFeet = 5280.0 * EarthCircumferenceMiles;
// Equator to pole along a meridian: 32810399.999999996 (IEEE 754 bits 417F4A59 FFFFFFFF).
inline constexpr double EarthQuarterFeet = 5280.0 * ((1.0 * EarthCircumferenceMiles) * 0.25);

// Angles are arc-seconds: a full circle and a quarter circle.
inline constexpr double ArcSecondsPerTurn = 1296000.0;
inline constexpr double ArcSecondsPerQuarter = 324000.0;

}  // namespace teskar

#endif  // NAVDB_EARTH_MODEL_H_
