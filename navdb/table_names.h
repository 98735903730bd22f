// The names of a table's files. The engine forms them by two rules, and stored
// tables and callers rely on both:
//  - by table name (DbTable::DataFileName, DefinitionFileName and MainIndexFileName,
//    db_table.h): "airport" is DATABASE\AIRPORT.DBD, with its definition AIRPORT.DBT
//    and its main index AIRPORT.DBI beside it; a name already ending in "DBD" keeps
//    it, and only those three letters change;
//  - beside a path (the index builders, DexImporter::LoadDefinition): the definition
//    of DATABASE\AIRPORT.DBD is that path with its extension replaced, AIRPORT.DBT.
// They differ for a name such as XTABLEDBD, whose definition is XTABLEDBT by name and
// XTABLEDBD.DBT beside its path.

#ifndef NAVDB_TABLE_NAMES_H_
#define NAVDB_TABLE_NAMES_H_

#include <string>

namespace teskar {

// `path` with the extension of its file name (from the last '.' after the last
// separator) replaced by `extension`, or with `extension` appended when the file
// name has none.
std::string WithExtension(const std::string& path, const char* extension);

// The definition beside a data file path: WithExtension(dataPath, ".DBT").
std::string DefinitionPathBeside(const std::string& dataPath);

}  // namespace teskar

#endif  // NAVDB_TABLE_NAMES_H_
