// One pass over a table's records, reading each one's position.

#include "teskdb/position_check.h"

#include "teskdb/columns.h"
#include "teskdb/field_value.h"
#include "teskdb/positions.h"
#include "teskdb/record_stream.h"

using namespace teskar;

namespace {

Column FieldColumn(const DbField& field, ValueKind kind) {
  Column column;
  column.offset = field.offset;
  column.width = field.width;
  column.kind = kind;
  return column;
}

// Adds the line of one record, or counts it once `listed` lines are there.
class FindingList {
 public:
  // Keeps file by reference and what as a bare pointer, so both must outlive the list.
  FindingList(Findings* into, int listed, const std::string& file, const char* what)
      : into_(into), listed_(listed), file_(file), what_(what) {}
  void Add(int64_t record, const std::string& text) {
    // Counts past the limit too, since End() needs the total: with listed at 2 and five records,
    // two get lines and End() adds "and 3 more records".
    if (++count_ <= listed_) into_->push_back({file_, "record " + std::to_string(record), text});
  }
  void End() {
    if (count_ > listed_) {
      into_->push_back(
          {file_, "-", "and " + std::to_string(count_ - listed_) + " more records " + what_});
    }
  }

 private:
  Findings* into_;
  int listed_;
  const std::string& file_;
  const char* what_;
  int64_t count_ = 0;
};

}  // namespace

void CheckPositions(FILE* data, const DbFileHeader& header, const TableKind& kind,
                    const DbDefinition& definition, const std::string& file, int listed,
                    Findings* faults, Findings* zero) {
  const int32_t size = header.itemSize;
  const PositionFields fields = FindPositionFields(kind, definition, size);
  if (!fields.present()) return;
  const DbField& keyField = definition.fields[0];
  // The key is decoded only when its field has a width and lies wholly inside the record. The sum
  // is taken in 64 bits, so that a large offset cannot overflow and pass the test.
  const bool keyed = definition.count > 0 && keyField.width > 0 && keyField.offset >= 0 &&
                     int64_t{keyField.offset} + keyField.width <= size;
  // When keyed is false, kHex is only a filler: the loop then never decodes this column.
  const Column key =
      FieldColumn(keyField, keyed ? DefaultKind(keyField.type, keyField.width) : ValueKind::kHex);
  Column latitude;
  latitude.offset = fields.latitudeOffset;
  latitude.width = 8;
  latitude.kind = ValueKind::kFloat;
  Column longitude = latitude;
  longitude.offset = fields.longitudeOffset;

  FindingList impossible(faults, listed, file, "with an impossible position");
  FindingList atZero(zero, listed, file, "at 0,0");
  RecordStream records(data, kDbFileHeaderSize, header.count, size);
  ValueText keyText, lat, lon;
  while (const uint8_t* record = records.Next()) {
    const Position position = ReadPosition(fields, record);
    const bool bad = ImpossiblePosition(position);
    // An impossible position is a fault whatever the zero test says. Both coordinates must be 0
    // for a record to be listed, so one on the equator at another longitude is passed over.
    if (!bad && !(position.latitude == 0 && position.longitude == 0)) continue;
    // Stays as the label when there is no key to decode; otherwise the key's text takes its place.
    keyText.text = "record " + std::to_string(records.number());
    if (keyed) DecodeField(key, record, &keyText);
    DecodeField(latitude, record, &lat);
    DecodeField(longitude, record, &lon);
    const std::string values =
        fields.latitudeTag + " " + lat.text + ", " + fields.longitudeTag + " " + lon.text;
    if (bad) {
      impossible.Add(records.number(), keyText.text + ": an impossible position (" + values + ")");
    } else {
      atZero.Add(records.number(), keyText.text + ": lies at 0,0 (listed, not a fault)");
    }
  }
  // The totals are known only once the whole table has been read.
  impossible.End();
  atZero.End();
}
