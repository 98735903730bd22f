// Records from a JSON file: one array of objects, each object one record whose
// members are keyed by column name; or JSON Lines, one object per line. The file is
// parsed as a stream of events (nlohmann/json's SAX interface), so memory holds one
// record at a time, whatever the file's size.
//
// Input is read through a bounded reader: a line longer than kLongestLine
// (csv_reader.h) or a member name longer than kLongestName is refused with its line
// number, so no more than that bound is ever held, and an interrupt is looked for
// before each piece of 64 KiB.

#ifndef TESKDB_JSON_RECORDS_H_
#define TESKDB_JSON_RECORDS_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "teskdb/field_value.h"

// The longest column or member name the readers take, in bytes.
constexpr size_t kLongestName = 256;

// One member of a record: its key as written, and its value.
using JsonMember = std::pair<std::string, InputValue>;

// Where a record stands: its number (from 1) and the line it starts on.
struct JsonPlace {
  int64_t number = 0;
  int64_t line = 0;
};

using JsonRecordSink = std::function<void(const JsonPlace&, const std::vector<JsonMember>&)>;

// Calls `record` with the place and the members of each object of the array that
// `file` holds (or, when `lines`, of each non-empty line), in file order. False,
// with `error` saying why and where, when the file is not JSON or not records as
// above; the records before the fault have been passed on by then. A member whose
// value is an array or object is passed with the value type kOther. Ends the command
// (status 130) when the user asks to stop.
bool ReadJsonRecords(FILE* file, bool lines, const JsonRecordSink& record, std::string* error);

#endif  // TESKDB_JSON_RECORDS_H_
