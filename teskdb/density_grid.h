// The installed records of a map, binned by teskdb into a grid of cells a quarter
// degree on a side, so that the page's size does not grow with the tables: three
// million records make a few megabytes at most, however they lie.
//
// The grid is equirectangular, as the data sees the world: columns of longitude
// from 180 degrees west eastwards (longitudes brought into [-180, 180) by whole
// turns), rows of latitude from 90 degrees north southwards. The page receives only
// the cells that hold records, as base64 of unsigned LEB128 numbers: per such cell,
// in row order, the count of empty cells since the last one, then its count.

#ifndef TESKDB_DENSITY_GRID_H_
#define TESKDB_DENSITY_GRID_H_

#include <cstdint>
#include <string>
#include <vector>

#include "teskdb/positions.h"

class DensityGrid {
 public:
  static constexpr int kCellsPerDegree = 4;
  static constexpr int kColumns = 360 * kCellsPerDegree;
  static constexpr int kRows = 180 * kCellsPerDegree;

  DensityGrid() : counts_(size_t{kColumns} * kRows, 0) {}

  // Counts a record at `position`; an impossible one is counted apart and not binned.
  void Add(const Position& position);

  int64_t binned() const { return binned_; }
  int64_t impossible() const { return impossible_; }
  // The most records that one cell holds.
  uint32_t Densest() const;
  // The cells that hold records, encoded as above.
  std::string Encoded() const;

 private:
  std::vector<uint32_t> counts_;
  int64_t binned_ = 0;
  int64_t impossible_ = 0;
};

// The longitude of `arcSeconds` in degrees, brought into [-180, 180) by whole turns.
double DisplayLongitude(double arcSeconds);

#endif  // TESKDB_DENSITY_GRID_H_
