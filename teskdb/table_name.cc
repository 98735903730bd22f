/*
 * Matches a user's table name against the catalogue with both sides in lower case, and derives a
 * table's short name and entry names from its catalogue record.
 */
#include "teskdb/table_name.h"

#include <cctype>

#include "navdb/db_table.h"
#include "teskdb/command_end.h"
#include "teskdb/shown_text.h"

using namespace teskar;

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Cuts at the last dot: "AIRPORT.DBD" gives "airport". Without a dot, rfind returns npos and the
// whole name stays.
std::string ShortName(const TableKind& kind) {
  std::string name = kind.headerName;
  return Lower(name.substr(0, name.rfind('.')));
}

// The first match in catalogue order wins. The pointer refers to the element of kTableKinds
// itself, so equal pointers mean the same table.
const TableKind* FindTableKind(const std::string& name) {
  const std::string wanted = Lower(name);
  for (const TableKind& kind : kTableKinds) {
    if (wanted == Lower(kind.headerName) || wanted == ShortName(kind) ||
        wanted == Lower(kind.displayName)) {
      return &kind;
    }
  }
  return nullptr;
}

// EndCommand must not return, since no value is returned after it.
const TableKind& TableKindNamed(const std::string& name) {
  if (const TableKind* kind = FindTableKind(name)) return *kind;
  std::string known;
  for (const TableKind& kind : kTableKinds) known += (known.empty() ? "" : ", ") + ShortName(kind);
  EndCommand(kExitError, "unknown table " + ShownText(name) + " (the tables are " + known + ")");
}

std::string DataEntryName(const TableKind& kind) { return kind.dataFile; }

std::string DefinitionEntryName(const TableKind& kind) {
  return DbTable::DefinitionFileName(kind.dataFile);
}
