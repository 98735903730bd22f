// The seven layouts. Offsets are spelled out rather than computed so that the tables
// below read like the ".DBT" files they become; the tests check that they neither
// overlap nor leave the record.

#include "sample/table_layouts.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sample/generator_end.h"

using namespace teskar;

namespace {

// Airport: one record per airport, keyed by its identifier.
const SampleField kAirportFields[] = {
    {"akey", 0, 8, 'C', "Airport identifier"},
    {"actr", 8, 4, 'C', "Country code (ISO 3166)"},
    {"asta", 12, 8, 'C', "Region code within the country"},
    {"alat", 20, 8, 'F', "Latitude in arc-seconds (north positive)"},
    {"alon", 28, 8, 'F', "Longitude in arc-seconds (east positive)"},
    {"afaa", 36, 8, 'C', "Local (FAA) code"},
    {"aica", 44, 8, 'C', "ICAO code"},
    {"aiat", 52, 4, 'C', "IATA code"},
    {"anam", 56, 64, 'C', "Airport name"},
    {"amun", 120, 40, 'C', "Municipality served"},
    {"acnm", 160, 48, 'C', "Country name"},
    {"arnm", 208, 56, 'C', "Region name"},
    {"aelv", 264, 4, 'I', "Elevation in feet"},
    {"asiz", 268, 1, 'B', "Size class (1 medium 2 large)"},
    {"asch", 269, 1, 'B', "Scheduled service (1 yes 0 no)"},
    {"arwy", 270, 1, 'B', "Number of runways"},
};

// Runway: one record per runway, keyed by airport and the designator of its lower end
// ("EGLL:09L").
const SampleField kRunwayFields[] = {
    {"rkey", 0, 16, 'C', "Airport and runway (IDENT:09L)"},
    {"rapt", 16, 8, 'C', "Airport identifier"},
    {"rida", 24, 4, 'C', "Designator of the lower end"},
    {"ridb", 28, 4, 'C', "Designator of the higher end"},
    {"rlaa", 32, 8, 'F', "Latitude of the lower end threshold in arc-seconds"},
    {"rloa", 40, 8, 'F', "Longitude of the lower end threshold in arc-seconds"},
    {"rlab", 48, 8, 'F', "Latitude of the higher end threshold in arc-seconds"},
    {"rlob", 56, 8, 'F', "Longitude of the higher end threshold in arc-seconds"},
    {"rhdg", 64, 8, 'F', "True heading of the lower end in degrees"},
    {"rlen", 72, 4, 'I', "Length in feet"},
    {"rwid", 76, 4, 'I', "Width in feet"},
    {"rsur", 80, 4, 'C', "Surface (ASP CON GRS GRV)"},
    {"rlit", 84, 1, 'B', "Lighted (1 yes 0 no)"},
    {"relv", 88, 4, 'I', "Elevation in feet"},
};

// Communication: one record per frequency of an airport ("EGLL:TWR:118500").
const SampleField kCommFields[] = {
    {"ckey", 0, 20, 'C', "Airport and service and frequency (IDENT:TWR:118500)"},
    {"capt", 20, 8, 'C', "Airport identifier"},
    {"clat", 28, 8, 'F', "Latitude in arc-seconds"},
    {"clon", 36, 8, 'F', "Longitude in arc-seconds"},
    {"cfrq", 44, 4, 'I', "Frequency in kHz"},
    {"ctyp", 48, 5, 'C', "Service (ATIS CLD GND TWR APP DEP)"},
    {"cnam", 53, 43, 'C', "Call name"},
};

// ILS: one record per equipped runway end ("EGLL:27R"). The type at offset 74 selects
// the localizer-only installations (64).
const SampleField kIlsFields[] = {
    {"ikey", 0, 16, 'C', "Airport and runway end (IDENT:27R)"},
    {"iapt", 16, 8, 'C', "Airport identifier"},
    {"irwy", 24, 4, 'C', "Runway end designator"},
    {"ilat", 28, 8, 'F', "Localizer latitude in arc-seconds"},
    {"ilon", 36, 8, 'F', "Localizer longitude in arc-seconds"},
    {"iidn", 44, 6, 'C', "Identifier"},
    {"ifrq", 50, 4, 'I', "Frequency in kHz"},
    {"icrs", 54, 8, 'F', "Localizer course in degrees true"},
    {"igsa", 62, 8, 'F', "Glide slope angle in degrees (0 without glide slope)"},
    {"ielv", 70, 4, 'I', "Elevation in feet"},
    {"ityp", 74, 4, 'I', "Type (1 2 3 category 64 localizer only)"},
    {"inam", 78, 32, 'C', "Name"},
};

// Navaid: one record per station, keyed by country and identifier ("US:SEA"). The
// flags byte at offset 89 tells VOR (0x01) DME (0x02) TACAN (0x04) and NDB (0x08).
const SampleField kNavaidFields[] = {
    {"nkey", 0, 12, 'C', "Country and identifier (US:SEA)"},
    {"naid", 12, 6, 'C', "Identifier"},
    {"nnam", 18, 32, 'C', "Name"},
    {"nlat", 50, 8, 'F', "Latitude in arc-seconds"},
    {"nlon", 58, 8, 'F', "Longitude in arc-seconds"},
    {"nvfq", 66, 4, 'I', "VOR or DME frequency in kHz (0 when none)"},
    {"nnfq", 70, 4, 'I', "NDB frequency in kHz (0 when none)"},
    {"nelv", 74, 4, 'I', "Elevation in feet"},
    {"nrng", 78, 4, 'I', "Range in nautical miles"},
    {"nctr", 82, 4, 'C', "Country code"},
    {"ncls", 86, 3, 'C', "Class (H L T)"},
    {"nflg", 89, 1, 'B', "Flags (1 VOR 2 DME 4 TACAN 8 NDB)"},
    {"napt", 90, 8, 'C', "Nearest airport"},
    {"nmag", 98, 8, 'F', "Magnetic variation in degrees (east positive)"},
};

// Waypoint: one record per named fix, keyed by name and country ("ABCDE:US").
const SampleField kWaypointFields[] = {
    {"wkey", 0, 12, 'C', "Name and country (ABCDE:US)"},
    {"wnam", 12, 6, 'C', "Name"},
    {"wlat", 18, 8, 'F', "Latitude in arc-seconds"},
    {"wlon", 26, 8, 'F', "Longitude in arc-seconds"},
    {"wctr", 34, 4, 'C', "Country code"},
    {"wtyp", 38, 1, 'B', "Type (1 enroute 2 terminal 3 RNAV)"},
    {"wapt", 40, 8, 'C', "Nearest airport"},
};

// Obstruction: one record per obstacle, keyed by country and serial ("US-0000123").
const SampleField kObstructFields[] = {
    {"okey", 0, 12, 'C', "Country and serial number (US-0000123)"},
    {"olat", 12, 8, 'F', "Latitude in arc-seconds"},
    {"olon", 20, 8, 'F', "Longitude in arc-seconds"},
    {"ohgt", 28, 4, 'I', "Height above ground in feet"},
    {"oelv", 32, 4, 'I', "Elevation of the top in feet"},
    {"olit", 36, 1, 'B', "Lighted (1 yes 0 no)"},
    {"octr", 37, 3, 'C', "Country code"},
    {"otyp", 40, 16, 'C', "Kind of obstacle"},
    {"oapt", 56, 8, 'C', "Nearest airport"},
};

// The index files as the rebuilds write them, in their order.
const char* const kAirportIndexes[] = {"DATABASE\\AIRPORT.DBI",  "DATABASE\\APRTSTAT.DBI",
                                       "DATABASE\\APRTGLOB.DBI", "DATABASE\\APRTFAA.DBI",
                                       "DATABASE\\APRTICAO.DBI", "DATABASE\\APRTCTRY.DBI",
                                       "DATABASE\\APRTNAME.DBI"};
// The paths are relative and lie in the same DATABASE folder as the files that DataFile and
// DefinitionFile name.
const char* const kRunwayIndexes[] = {"DATABASE\\RUNWAY.DBI"};
const char* const kCommIndexes[] = {"DATABASE\\COMM.DBI", "DATABASE\\COMMGLOB.DBI"};
const char* const kIlsIndexes[] = {"DATABASE\\ILS.DBI", "DATABASE\\ILSGLOB.DBI",
                                   "DATABASE\\ILSLOCAL.DBI"};
const char* const kNavaidIndexes[] = {"DATABASE\\NAVAID.DBI", "DATABASE\\NAVVORID.DBI",
                                      "DATABASE\\NAVNDBID.DBI", "DATABASE\\NAVVORNM.DBI",
                                      "DATABASE\\NAVNDBNM.DBI"};
const char* const kWaypointIndexes[] = {"DATABASE\\WAYPOINT.DBI", "DATABASE\\WPTNAME.DBI",
                                        "DATABASE\\WAYKEY.DBI"};
// A single path is still written as an array, because Layout takes its count from the array's
// type.
const char* const kObstructIndexes[] = {"DATABASE\\OBSTGLOB.DBI"};

// Taking the arrays by reference lets the compiler deduce their lengths, so the counts cannot
// drift from the lists: the runway table gives F = 14 and I = 1. Passing a pointer instead would
// not compile. Only the record size has to be kept in step by hand.
template <size_t F, size_t I>
constexpr TableLayout Layout(const char* name, const char* archive, const char* exportName,
                             const char* description, int recordSize,
                             const SampleField (&fields)[F], const char* const (&indexes)[I],
                             uint8_t flag) {
  // The values are matched by position, so their order has to follow the members of TableLayout.
  // The layout refers to the field and index arrays rather than holding copies, so those arrays
  // must live as long as it does.
  return TableLayout{name,
                     archive,
                     exportName,
                     description,
                     recordSize,
                     fields,
                     static_cast<int>(F),
                     indexes,
                     static_cast<int>(I),
                     flag};
}

// The rows must stand in the order of the SampleTable values, because LayoutOf uses the value as
// an index and SampleTableByName turns an index back into a value. Each record size must cover the
// end of the last field: in RUNWAY, relv starts at 88 and takes 4 bytes, which gives 92, while in
// ILS the name ends at 110 and the record is 112 long. When a field is added or widened, check
// this number as well.
const TableLayout kLayouts[kSampleTableCount] = {
    Layout("AIRPORT", "system\\airport.epd", "airport", "Sample navigation database: airports", 272,
           kAirportFields, kAirportIndexes, TableAirport),
    Layout("RUNWAY", "system\\runway.epd", "runway", "Sample navigation database: runways", 92,
           kRunwayFields, kRunwayIndexes, TableRunway),
    Layout("COMM", "system\\comm.epd", "comm",
           "Sample navigation database: communication frequencies", 96, kCommFields, kCommIndexes,
           TableComm),
    Layout("ILS", "system\\ils.epd", "ils", "Sample navigation database: ILS installations", 112,
           kIlsFields, kIlsIndexes, TableIls),
    Layout("NAVAID", "system\\navaid.epd", "navaid", "Sample navigation database: navaids", 108,
           kNavaidFields, kNavaidIndexes, TableNavaid),
    Layout("WAYPOINT", "system\\waypoint.epd", "waypoint", "Sample navigation database: waypoints",
           48, kWaypointFields, kWaypointIndexes, TableWaypoint),
    Layout("OBSTRUCT", "system\\obstruct.epd", "obstruct",
           "Sample navigation database: obstructions", 64, kObstructFields, kObstructIndexes,
           TableObstruct),
};

// Compares whole names, with letter case ignored and everything else exact.
bool SameIgnoringCase(const std::string& a, const char* b) {
  // Equal lengths are required first, so "run" does not match "RUNWAY", and the loop below can
  // index both strings without passing the end of either.
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes above 127 from reaching toupper as negative values, for which it is
    // undefined; the name may be arbitrary text.
    if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The value is used as an index without a range check, so it must be one of the real tables. The
// reference points into the constant array and stays valid for the whole run.
const TableLayout& LayoutOf(SampleTable table) { return kLayouts[static_cast<int>(table)]; }

// Finds a table by its name or its export name in any letter case: "runway" and "RUNWAY" both stop
// at index 1. The first matching row wins, so names must stay distinct between rows.
bool SampleTableByName(const std::string& name, SampleTable* table) {
  for (int i = 0; i < kSampleTableCount; ++i) {
    if (SameIgnoringCase(name, kLayouts[i].name) ||
        SameIgnoringCase(name, kLayouts[i].exportName)) {
      *table = static_cast<SampleTable>(i);
      return true;
    }
  }
  // On an unknown or empty name the output is left as it was, so callers must test the result
  // before using it.
  return false;
}

// Looks a field up by its tag with a linear search, which is short because the longest layout has
// 16 fields. The match is exact, including letter case. The reference points into the layout's own
// field array, so it can be kept.
const SampleField& TableLayout::Field(const char* tag) const {
  for (int i = 0; i < fieldCount; ++i) {
    if (strcmp(fields[i].tag, tag) == 0) return fields[i];
  }
  // An unknown tag is a mistake in the calling code rather than in the data, so it ends the run
  // with the table and tag named. That spares callers a test for a missing field. A very long tag
  // is cut by snprintf to fit the buffer.
  char text[96];
  snprintf(text, sizeof text, "The %s layout has no field %s.", name, tag);
  FatalError(text);
}

// Built from the table name, as in "DATABASE\RUNWAY.DBD". The leading std::string is needed
// because two plain C strings cannot be added.
std::string TableLayout::DataFile() const { return std::string("DATABASE\\") + name + ".DBD"; }

// Shares its stem with DataFile, so the data and the definition that describes it stay a pair when
// a table is renamed.
std::string TableLayout::DefinitionFile() const {
  return std::string("DATABASE\\") + name + ".DBT";
}

// Produces the text of the definition file from the same field array that Field searches, so the
// description cannot differ from the offsets looked up there. Fields appear in array order.
std::string TableLayout::DefinitionText() const {
  // The first line is the number of field lines that follow, for example 14 for the runway table.
  std::string text = std::to_string(fieldCount) + "\n";
  for (int i = 0; i < fieldCount; ++i) {
    const SampleField& f = fields[i];
    // Gives lines such as "rlen,72,4,I,Length in feet". Nothing is quoted or escaped, so a tag or
    // description must not contain a comma or a line break; that is why the descriptions list
    // their codes with spaces between them. The type is a single char and is appended as its
    // letter.
    text += std::string(f.tag) + "," + std::to_string(f.offset) + "," + std::to_string(f.width) +
            "," + f.type + "," + f.description + "\n";
  }
  return text;
}
