// The catalogue of the seven tables of the navigation database: for each, the name
// an export header carries, its data file, the archive its files are packed in, the
// name the run's messages show, its change flag and the rebuild of its indexes.
// Paths are relative to the installation folder.

#ifndef NAVDB_TABLE_KIND_H_
#define NAVDB_TABLE_KIND_H_

#include <cstdint>

#include "navdb/dex_importer.h"

struct TableKind {
  uint8_t flag;             // ChangeFlags bit
  const char* headerName;   // "AIRPORT.DBD"
  const char* dataFile;     // "DATABASE\\AIRPORT.DBD"
  const char* archivePath;  // ".\\system\\airport.epd"
  const char* displayName;  // "Airport"
  void (DexImporter::*rebuild)();
};

// In the order the import run compares header names: AIRPORT, RUNWAY, NAVAID, ILS,
// WAYPOINT, COMM, OBSTRUCT.
extern const TableKind kTableKinds[7];

// The table whose header name is exactly `name`, letter case included; null when
// none matches or `name` is null.
const TableKind* TableKindByHeaderName(const char* name);

// The table whose flag is `flag`; null for 0x20, 0, combinations and other values.
const TableKind* TableKindByFlag(int flag);

// The order in which the import run tests the change flags and calls the rebuilds:
// 0x01, 0x02, 0x10, 0x08, 0x04, 0x40, 0x80.
extern const uint8_t kRebuildFlagOrder[7];

#endif  // NAVDB_TABLE_KIND_H_
