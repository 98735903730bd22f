// The catalogue of tables: names, files, archives, display names and flags exactly
// as the run and the archives spell them, and the lookups by name and by flag.

#include "navdb/table_kind.h"

#include <gtest/gtest.h>

#include <cstring>

#include "navdb/change_flags.h"
#include "navdb/dex_importer.h"
#include "navdb/table_rebuild.h"
#include "tests/support/report_stub.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

// Compares the table catalogue with literal rows, then tests its two lookups and the order in
// which flagged tables are rebuilt. The first test walks catalogue and rows by the same subscript,
// so the order of the entries is part of what it fixes. It also runs each table's rebuild through
// an importer whose reporter records the steps, and looks at the first one. The later tests cover
// names and flags that must find nothing, and the separate rebuild order.
TEST(TableKind, CatalogueInHeaderNameOrder) {
  struct Row {
    int flag;
    const char* header;
    const char* data;
    const char* archive;
    const char* display;
    const char* firstMessage;
  } rows[] = {
      {0x01, "AIRPORT.DBD", "DATABASE\\AIRPORT.DBD", ".\\system\\airport.epd", "Airport",
       "Rebuilding AIRPORT.DBI index..."},
      {0x02, "RUNWAY.DBD", "DATABASE\\RUNWAY.DBD", ".\\system\\runway.epd", "Runway",
       "Rebuilding RUNWAY.DBI index..."},
      {0x10, "NAVAID.DBD", "DATABASE\\NAVAID.DBD", ".\\system\\navaid.epd", "Navaid",
       "Rebuilding NAVAID.DBI index..."},
      {0x08, "ILS.DBD", "DATABASE\\ILS.DBD", ".\\system\\ils.epd", "ILS",
       "Rebuilding ILS.DBI index..."},
      {0x40, "WAYPOINT.DBD", "DATABASE\\WAYPOINT.DBD", ".\\system\\waypoint.epd", "Waypoint",
       "Rebuilding WAYPOINT.DBI index..."},
      {0x04, "COMM.DBD", "DATABASE\\COMM.DBD", ".\\system\\comm.epd", "Communication",
       "Rebuilding COMM.DBI index..."},
      {0x80, "OBSTRUCT.DBD", "DATABASE\\OBSTRUCT.DBD", ".\\system\\obstruct.epd", "Obstruction",
       "Rebuilding OBSTRUCT.DBI index..."},
  };
  testing_files::TempFolder folder;  // the rebuilds find no data and only announce
  for (size_t i = 0; i < 7; ++i) {
    const TableKind& kind = kTableKinds[i];
    const Row& row = rows[i];
    EXPECT_EQ(kind.flag, row.flag) << row.header;
    EXPECT_STREQ(kind.headerName, row.header);
    EXPECT_STREQ(kind.dataFile, row.data);
    EXPECT_STREQ(kind.archivePath, row.archive);
    EXPECT_STREQ(kind.displayName, row.display);
    // Compares addresses, so the lookup must return the catalogue's own entry and not an equal
    // copy.
    EXPECT_EQ(TableKindByHeaderName(row.header), &kind);
    EXPECT_EQ(TableKindByFlag(row.flag), &kind);
    // The recorder is shared between rounds; without clearing it, front() would still show the
    // first table's message.
    testing_report::Clear();
    DexImporter importer;
    importer.SetReporter(&testing_report::Recorder());
    RebuildTableIndexes(kind, &importer);
    // An assertion that ends the test, because front() needs at least one step.
    ASSERT_FALSE(testing_report::Steps().empty()) << row.header;
    EXPECT_EQ(testing_report::Steps().front(), row.firstMessage);
  }
}

// Case, a trailing blank, a missing extension and another extension each count as a different
// name, and a null name finds nothing.
TEST(TableKind, LookupsMatchExactlyOrNotAtAll) {
  for (const char* name :
       {"airport.dbd", "AIRPORT", "AIRPORT.DBD ", "Airport.DBD", "", "AIRPORT.DBT"}) {
    EXPECT_EQ(TableKindByHeaderName(name), nullptr) << name;
  }
  EXPECT_EQ(TableKindByHeaderName(nullptr), nullptr);
  // 0x20 belongs to no table, and 0x03 and 0x41 join two flags each: the lookup wants one whole
  // flag, not a bit in common.
  for (int flag : {0, 0x20, 0x03, 0x100, -1, 0x41})
    EXPECT_EQ(TableKindByFlag(flag), nullptr) << flag;
}

TEST(TableKind, RebuildOrderOfTheFlags) {
  // Differs from the catalogue order: 0x04 comes before 0x40 here, after it there.
  const uint8_t expected[7] = {0x01, 0x02, 0x10, 0x08, 0x04, 0x40, 0x80};
  EXPECT_EQ(0, memcmp(kRebuildFlagOrder, expected, 7));
  // All eight bits but 0x20, so the seven flags together fill 0xDF.
  EXPECT_EQ(TableAirport | TableRunway | TableComm | TableIls | TableNavaid | TableWaypoint |
                TableObstruct,
            0xDF);
}

}  // namespace
