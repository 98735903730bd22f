// A table's record layout as its ".DBT" text file declares it: a field count and up
// to 100 fields, each a tag, a byte offset, a width, a type letter and a description.
// Slot 0 is the table's key. The engine only reads definitions, never writes them.

#ifndef NAVDB_DB_DEFINITION_H_
#define NAVDB_DB_DEFINITION_H_

#include <cstdint>
#include <cstdio>

#include "navdb/db_tag.h"
#include "navdb/table_bytes.h"

namespace teskar {

constexpr int kMaxFields = 100;
constexpr int kMaxDescription = 82;

struct DbField {
  DbTag tag;
  int32_t offset = 0;
  int32_t width = 0;
  char type = 0;
  char description[kMaxDescription + 1] = {};
};

struct DbDefinition {
  int32_t count = 0;  // declared field count, at most kMaxFields
  DbField fields[kMaxFields];
};

// Clears `definition`, then reads the count and one line per declared field from a
// text stream that the caller opened. Missing lines leave their slots clear; a count
// above kMaxFields is cut to kMaxFields, one below 0 reads as 0; a description keeps
// at most kMaxDescription characters. Lines read as a Windows text stream gives them
// (a carriage return before a line feed is dropped) on every platform. A null stream
// leaves the definition empty.
void ReadDefinition(FILE* stream, DbDefinition* definition);

// The index builders' reader: does not clear `definition` first; overwrites the
// count when one can be read (cut as above); stops at the end of the file, leaving
// later slots as they were; the description is a single word. A null stream changes
// nothing.
void ReadDefinitionForIndex(FILE* stream, DbDefinition* definition);

// The two readers on a definition where it lies, such as an archive entry, read as
// a file of those bytes opened "rt" on this platform would be.
void ReadDefinition(const TableBytes& text, DbDefinition* definition);
void ReadDefinitionForIndex(const TableBytes& text, DbDefinition* definition);

}  // namespace teskar

#endif  // NAVDB_DB_DEFINITION_H_
