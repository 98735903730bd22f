// The columns in which teskdb shows and reads a table's records: one per field of the
// table's definition, in definition order, named by the field's tag. A tag that the
// definition declares more than once is named TAG@OFFSET for its later fields, so
// that every column has a name of its own. Each column holds one kind of value, which
// the field's type letter and width choose and --type TAG=KIND overrides:
//
//   "C" or "A"                      text
//   "F", 4 or 8 bytes               float (IEEE, little-endian)
//   "I", 1, 2, 4 or 8 bytes         int (signed, little-endian)
//   "B", 1, 2, 4 or 8 bytes         uint (unsigned, little-endian)
//   anything else                   hex (the bytes in file order)
//
// A field of no width, or one that does not lie inside the record, holds no value
// and has no column.

#ifndef TESKDB_COLUMNS_H_
#define TESKDB_COLUMNS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "navdb/db_definition.h"

enum class ValueKind { kText, kInt, kUint, kFloat, kHex };

struct Column {
  std::string name;  // the tag as UTF-8, or TAG@OFFSET
  int slot = 0;      // the field's place in the definition
  int32_t offset = 0;
  int32_t width = 0;
  ValueKind kind = ValueKind::kHex;
};

struct ColumnSet {
  std::vector<Column> columns;
  int keyColumn = -1;  // the column of the definition's first field; -1 when it has none
};

// The name of the field in `slot` of `definition`: its tag, or TAG@OFFSET when an
// earlier field carries the same tag.
std::string FieldName(const teskar::DbDefinition& definition, int slot);

// The kind a field's type letter and width give.
ValueKind DefaultKind(char type, int32_t width);

// "text", "int", "uint", "float" or "hex".
const char* KindName(ValueKind kind);

// The columns of records of `recordSize` bytes described by `definition`, with the
// `--type` overrides applied (each "NAME=KIND"). Ends the command (status 2) when an
// override names no column, names an unknown kind, or asks for a number of a width
// that kind does not have. Fields of some width that do not lie inside the record
// are left out with a note on standard error.
ColumnSet MakeColumns(const teskar::DbDefinition& definition, int32_t recordSize,
                      const std::vector<std::string>& overrides);

#endif  // TESKDB_COLUMNS_H_
