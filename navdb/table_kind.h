// The catalogue of the seven tables of the navigation database, as one table of
// data. For each table: the name an export header carries, its data file, the
// archive its files are packed in, the name the run's messages show and its change
// flag. And its index files in rebuild order, each with its builder, its key fields
// and the message shown before it is built. It is data alone: the rebuild of a row
// is the free function RebuildTableIndexes (table_rebuild.h), which the rebuilds
// named on DexImporter call with their row. The rebuilds, the import run and the
// benchmarks all read it from here. Paths are relative to the installation folder.

#ifndef NAVDB_TABLE_KIND_H_
#define NAVDB_TABLE_KIND_H_

#include <cstdint>

#include "navdb/index_kind.h"

namespace teskar {

// One index file of a table.
struct IndexFile {
  const char* path;         // "DATABASE\\AIRPORT.DBI", as the builder is given it
  IndexKind kind;           // the builder
  const char* field;        // the key field, the first pair field or the latitude
  const char* secondField;  // the second pair field, the fallback or the longitude; "" if none
  const char* message;      // "Rebuilding AIRPORT.DBI index...", shown before the build
};

// The most index files a table has (the airport table's seven).
constexpr int kMostIndexFiles = 7;

struct TableKind {
  uint8_t flag;             // ChangeFlags bit
  const char* headerName;   // "AIRPORT.DBD"
  const char* dataFile;     // "DATABASE\\AIRPORT.DBD"
  const char* archivePath;  // ".\\system\\airport.epd"
  const char* displayName;  // "Airport"
  int indexCount;
  IndexFile indexes[kMostIndexFiles];  // in rebuild order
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

}  // namespace teskar

#endif  // NAVDB_TABLE_KIND_H_
