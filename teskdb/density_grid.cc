// Binning and the sparse encoding of the density grid.

#include "teskdb/density_grid.h"

#include <algorithm>
#include <cmath>

#include "teskdb/base64.h"

namespace {

// Seven bits a byte, lowest first, the high bit set on all but the last: 300 becomes 0xAC 0x02.
void AppendNumber(uint64_t value, std::vector<uint8_t>* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<uint8_t>(value));
}

}  // namespace

double DisplayLongitude(double arcSeconds) {
  double degrees = std::fmod(arcSeconds / kArcSecondsPerDegree + 180.0, 360.0);
  // fmod keeps the sign of its dividend: -190 degrees gives -10 here, then 350, and returns as
  // 170.
  if (degrees < 0) degrees += 360.0;
  if (degrees >= 360.0) degrees = 0;  // a negative value a hair below a whole turn
  return degrees - 180.0;
}

void DensityGrid::Add(const Position& position) {
  if (ImpossiblePosition(position)) {
    ++impossible_;
    return;
  }
  const double x = (DisplayLongitude(position.longitude) + 180.0) * kCellsPerDegree;
  const double y = (90.0 - position.latitude / kArcSecondsPerDegree) * kCellsPerDegree;
  const int column = std::min(kColumns - 1, std::max(0, static_cast<int>(x)));
  // Latitude -90 gives y = 720, one past the last row, and is clamped into row 719.
  const int row = std::min(kRows - 1, std::max(0, static_cast<int>(y)));
  ++counts_[size_t{static_cast<size_t>(row)} * kColumns + static_cast<size_t>(column)];
  ++binned_;
}

uint32_t DensityGrid::Densest() const { return *std::max_element(counts_.begin(), counts_.end()); }

std::string DensityGrid::Encoded() const {
  std::vector<uint8_t> bytes;
  size_t next = 0;  // the cell after the last one written
  for (size_t i = 0; i < counts_.size(); ++i) {
    if (counts_[i] == 0) continue;
    // The gap, not the index, is written: cells 5 and 7 holding 2 and 1 records give 5, 2, 1, 1.
    AppendNumber(i - next, &bytes);
    AppendNumber(counts_[i], &bytes);
    next = i + 1;
  }
  std::string text;
  AppendBase64(bytes.data(), bytes.size(), &text);
  return text;
}
