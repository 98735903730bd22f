// The index files of each table as the benchmarks need them: which records each
// index takes and which fields form its key. The product's rebuilds hold the same
// list as code (navdb/index_rebuild.cc); the pipeline bench's literal builders and
// the SQLite comparison read it from here so that both do the same work the
// rebuilds do: one index per index file, over the same fields, with the same record
// filters.

#ifndef BENCH_PIPELINE_CATALOGUE_H_
#define BENCH_PIPELINE_CATALOGUE_H_

#include <cstring>

namespace pipeline {

enum class IndexKind {
  kField,      // one field; records whose field is empty get no entry
  kPair,       // two text fields joined
  kGrid,       // latitude and longitude reduced to a grid square
  kVor,        // one field, navaids with flag 0x01 at record offset 89
  kNdb,        // one field, navaids with flag 0x08 at record offset 89
  kFallback,   // the first field when longer than 2 characters, else the second
  kTypedGrid,  // grid, records whose 32-bit value at offset 74 is 64
};

struct IndexSpec {
  const char* file;  // "DATABASE\\AIRPORT.DBI"
  IndexKind kind;
  const char* first;   // the field, first pair field, or latitude
  const char* second;  // second pair field, fallback, or longitude; "" when none
};

struct TableSpec {
  const char* headerName;  // as an export names the table: "AIRPORT.DBD"
  const IndexSpec* indexes;
  int indexCount;
};

namespace detail {
constexpr IndexSpec kAirport[] = {
    {"DATABASE\\AIRPORT.DBI", IndexKind::kField, "akey", ""},
    {"DATABASE\\APRTSTAT.DBI", IndexKind::kPair, "actr", "asta"},
    {"DATABASE\\APRTGLOB.DBI", IndexKind::kGrid, "alat", "alon"},
    {"DATABASE\\APRTFAA.DBI", IndexKind::kField, "afaa", ""},
    {"DATABASE\\APRTICAO.DBI", IndexKind::kFallback, "aica", "afaa"},
    {"DATABASE\\APRTCTRY.DBI", IndexKind::kField, "actr", ""},
    {"DATABASE\\APRTNAME.DBI", IndexKind::kField, "anam", ""},
};
constexpr IndexSpec kRunway[] = {{"DATABASE\\RUNWAY.DBI", IndexKind::kField, "rapt", ""}};
constexpr IndexSpec kIls[] = {
    {"DATABASE\\ILS.DBI", IndexKind::kPair, "iapt", "irwy"},
    {"DATABASE\\ILSGLOB.DBI", IndexKind::kGrid, "ilat", "ilon"},
    {"DATABASE\\ILSLOCAL.DBI", IndexKind::kTypedGrid, "ilat", "ilon"},
};
constexpr IndexSpec kNavaid[] = {
    {"DATABASE\\NAVAID.DBI", IndexKind::kGrid, "nlat", "nlon"},
    {"DATABASE\\NAVVORID.DBI", IndexKind::kVor, "naid", ""},
    {"DATABASE\\NAVNDBID.DBI", IndexKind::kNdb, "naid", ""},
    {"DATABASE\\NAVVORNM.DBI", IndexKind::kVor, "nnam", ""},
    {"DATABASE\\NAVNDBNM.DBI", IndexKind::kNdb, "nnam", ""},
};
constexpr IndexSpec kComm[] = {
    {"DATABASE\\COMM.DBI", IndexKind::kField, "capt", ""},
    {"DATABASE\\COMMGLOB.DBI", IndexKind::kGrid, "clat", "clon"},
};
constexpr IndexSpec kWaypoint[] = {
    {"DATABASE\\WAYPOINT.DBI", IndexKind::kGrid, "wlat", "wlon"},
    {"DATABASE\\WPTNAME.DBI", IndexKind::kField, "wnam", ""},
    {"DATABASE\\WAYKEY.DBI", IndexKind::kField, "wkey", ""},
};
constexpr IndexSpec kObstruct[] = {{"DATABASE\\OBSTGLOB.DBI", IndexKind::kGrid, "olat", "olon"}};

template <int N>
constexpr TableSpec Table(const char* name, const IndexSpec (&indexes)[N]) {
  return TableSpec{name, indexes, N};
}
constexpr TableSpec kTables[] = {
    Table("AIRPORT.DBD", kAirport),   Table("RUNWAY.DBD", kRunway),
    Table("NAVAID.DBD", kNavaid),     Table("ILS.DBD", kIls),
    Table("WAYPOINT.DBD", kWaypoint), Table("COMM.DBD", kComm),
    Table("OBSTRUCT.DBD", kObstruct),
};
}  // namespace detail

// The table an export header names ("AIRPORT.DBD"); null for any other name.
inline const TableSpec* TableSpecByHeaderName(const char* name) {
  for (const TableSpec& t : detail::kTables) {
    if (strcmp(t.headerName, name) == 0) return &t;
  }
  return nullptr;
}

}  // namespace pipeline

#endif  // BENCH_PIPELINE_CATALOGUE_H_
