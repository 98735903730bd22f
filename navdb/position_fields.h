// Where a record lies: the latitude and longitude fields that a table's grid index
// reads (alat/alon, ilat/ilon, nlat/nlon, clat/clon, wlat/wlon, olat/olon), 8-byte
// little-endian floats in arc-seconds, north and east positive. The runway table has
// none. The catalogue names the fields; the definition places them.

#ifndef NAVDB_POSITION_FIELDS_H_
#define NAVDB_POSITION_FIELDS_H_

#include <cstdint>
#include <string>

#include "navdb/db_definition.h"
#include "navdb/table_kind.h"

namespace teskar {

// The two position fields of a table, where its records hold them.
struct PositionFields {
  std::string latitudeTag;   // "alat"
  std::string longitudeTag;  // "alon"
  int32_t latitudeOffset = -1;
  int32_t longitudeOffset = -1;

  bool present() const { return latitudeOffset >= 0 && longitudeOffset >= 0; }
  // The position of `record`, in arc-seconds.
  // REQUIRES: present(), the record as long as the definition's records.
  void Read(const uint8_t* record, double* latitude, double* longitude) const;
};

// The tags of the table's grid index (the first when it has several); false for a
// table without one.
bool PositionTags(const TableKind& kind, std::string* latitudeTag, std::string* longitudeTag);

// The position fields of records of `recordSize` bytes laid out by `definition`: the
// last field of each tag, as the grid index takes it, when its 8 bytes lie inside
// the record. Neither is present() when the table has no grid index or a field is
// missing or outside the record.
PositionFields FindPositionFields(const TableKind& kind, const DbDefinition& definition,
                                  int32_t recordSize);

}  // namespace teskar

#endif  // NAVDB_POSITION_FIELDS_H_
