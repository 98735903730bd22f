// Records from a JSON file: one array of objects, each object one record whose
// members are keyed by column name. The file is parsed as a stream of events
// (nlohmann/json's SAX interface), so memory holds one record at a time, whatever
// the file's size.

#ifndef TESKDB_JSON_RECORDS_H_
#define TESKDB_JSON_RECORDS_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "teskdb/field_value.h"

// One member of a record: its key as written, and its value.
using JsonMember = std::pair<std::string, InputValue>;

// Calls `record` with the number (from 1) and the members of each object of the array
// that `file` holds, in file order. False, with `error` saying why and where, when
// the file is not JSON or not an array of objects; the records before the fault have
// been passed on by then. A member whose value is an array or object is passed with
// the value type kOther.
bool ReadJsonRecords(FILE* file,
                     const std::function<void(int64_t, const std::vector<JsonMember>&)>& record,
                     std::string* error);

#endif  // TESKDB_JSON_RECORDS_H_
