// How a user names a table: by the name an export header carries ("AIRPORT.DBD"),
// that name without its extension ("airport", "comm") or the display name the
// import's messages use ("Communication"), in any letter case.

#ifndef TESKDB_TABLE_NAME_H_
#define TESKDB_TABLE_NAME_H_

#include <string>

#include "navdb/table_kind.h"

// The catalogue's table named `name` in any of the forms above; null when none.
const teskar::TableKind* FindTableKind(const std::string& name);

// As FindTableKind, but ends the command (status 2) when no table has that name.
const teskar::TableKind& TableKindNamed(const std::string& name);

// The table's short name: its header name without extension, in lower case
// ("airport", "comm").
std::string ShortName(const teskar::TableKind& kind);

// The table's data file and definition as the archive names them:
// "DATABASE\AIRPORT.DBD" and "DATABASE\AIRPORT.DBT".
std::string DataEntryName(const teskar::TableKind& kind);
std::string DefinitionEntryName(const teskar::TableKind& kind);

#endif  // TESKDB_TABLE_NAME_H_
