// The position fields of a table, found as its grid index finds them.

#include "navdb/position_fields.h"

#include <cstring>

#include "navdb/db_tag.h"

namespace teskar {

namespace {

double LoadF64(const uint8_t* bytes) {
  uint64_t bits = 0;
  // Going from the last byte down leaves bytes[0] in the low bits, so the result does not depend
  // on the host's byte order.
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
    // There is no break, so a later field with the same tag replaces an earlier one.
    if (definition.fields[i].tag == wanted) found = &definition.fields[i];
  }
  // The sum is taken in 64 bits so that a huge offset cannot overflow. With 100-byte records,
  // offset 92 passes (92 + 8 = 100) and 93 gives -1.
  if (found == nullptr || found->offset < 0 || int64_t{found->offset} + 8 > recordSize) return -1;
  return found->offset;
}

}  // namespace

void PositionFields::Read(const uint8_t* record, double* latitude, double* longitude) const {
  *latitude = LoadF64(record + latitudeOffset);
  *longitude = LoadF64(record + longitudeOffset);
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
  // Without a grid index the tags stay empty and both offsets stay -1.
  if (!PositionTags(kind, &fields.latitudeTag, &fields.longitudeTag)) return fields;
  fields.latitudeOffset = OffsetOf(definition, fields.latitudeTag, recordSize);
  fields.longitudeOffset = OffsetOf(definition, fields.longitudeTag, recordSize);
  // One field without the other gives no position, so both offsets go back to -1; the tags stay
  // filled in.
  if (!fields.present()) fields.latitudeOffset = fields.longitudeOffset = -1;
  return fields;
}

}  // namespace teskar
