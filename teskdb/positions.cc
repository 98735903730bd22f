// Position fields found as the grid index finds them, and the position rules.

#include "teskdb/positions.h"

#include <cmath>
#include <cstring>

#include "navdb/db_tag.h"

namespace {

constexpr double kQuarterTurn = 90 * kArcSecondsPerDegree;
constexpr double kPi = 3.14159265358979323846;

double LoadF64(const uint8_t* bytes) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  double value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// The offset of the last field tagged `tag` whose 8 bytes lie inside the record; -1
// when there is none.
int32_t OffsetOf(const DbDefinition& definition, const std::string& tag, int32_t recordSize) {
  const DbTag wanted(tag.c_str());
  const DbField* found = nullptr;
  const int count = definition.count < kMaxFields ? definition.count : kMaxFields;
  for (int i = 0; i < count; ++i) {
    if (definition.fields[i].tag == wanted) found = &definition.fields[i];
  }
  if (found == nullptr || found->offset < 0 || int64_t{found->offset} + 8 > recordSize) return -1;
  return found->offset;
}

double Radians(double arcSeconds) { return arcSeconds / kArcSecondsPerDegree * kPi / 180.0; }

}  // namespace

Position PositionFields::Read(const uint8_t* record) const {
  return {LoadF64(record + latitudeOffset), LoadF64(record + longitudeOffset)};
}

bool PositionTags(const TableKind& kind, std::string* latitudeTag, std::string* longitudeTag) {
  for (int i = 0; i < kind.indexCount; ++i) {
    const IndexFile& index = kind.indexes[i];
    if (index.kind == IndexKind::kGrid || index.kind == IndexKind::kTypedGrid) {
      *latitudeTag = index.field;
      *longitudeTag = index.secondField;
      return true;
    }
  }
  return false;
}

PositionFields FindPositionFields(const TableKind& kind, const DbDefinition& definition,
                                  int32_t recordSize) {
  PositionFields fields;
  if (!PositionTags(kind, &fields.latitudeTag, &fields.longitudeTag)) return fields;
  fields.latitudeOffset = OffsetOf(definition, fields.latitudeTag, recordSize);
  fields.longitudeOffset = OffsetOf(definition, fields.longitudeTag, recordSize);
  if (!fields.present()) fields.latitudeOffset = fields.longitudeOffset = -1;
  return fields;
}

bool ImpossibleLatitude(double latitude) {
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
  const double dLon = Radians(b.longitude - a.longitude);
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::fmin(1.0, h)));
}
