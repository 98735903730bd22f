// The record layouts of the sample installation's seven tables: for each table its
// fields (tag, offset, width, type letter, description), its record size, the index
// files the library builds for it and the rebuild that builds them. These are the
// sample's own design; the engine learns them only from the ".DBT" text written from
// here, so a layout can change without touching the library.
//
// What every layout keeps to, and what the tests check:
// - the first field is the table's key: a text unique within the table, zero-padded,
//   with no zero byte inside it, so the whole-width byte order of lookups and the
//   text order of insertions agree;
// - every field the library indexes by tag is present; pair fields are texts ("C");
// - latitudes and longitudes are 8-byte little-endian doubles in arc-seconds, north
//   and east positive;
// - the navaid flags byte sits at record offset 89 and the ILS type at offset 74;
// - no two fields overlap and every field lies inside the record.
//
// Type letters: "C" text, "F" 8-byte double, "I" 32-bit signed integer, "B" one
// unsigned byte. Only "C" means anything to the engine.

#ifndef SAMPLE_TABLE_LAYOUTS_H_
#define SAMPLE_TABLE_LAYOUTS_H_

#include <cstdint>
#include <string>

#include "navdb/change_flags.h"

struct SampleField {
  const char* tag;
  int offset;
  int width;
  char type;
  const char*
      description;  // free text without commas (the reader keeps only what follows the last one)
};

struct TableLayout {
  const char* name;         // "AIRPORT": the data file is DATABASE\AIRPORT.DBD
  const char* archive;      // "system\\airport.epd", relative to the installation
  const char* exportName;   // "airport": base of the sample export files
  const char* description;  // the archive's description
  int recordSize;
  const SampleField* fields;
  int fieldCount;
  const char* const* indexFiles;  // "DATABASE\\AIRPORT.DBI", ... as the rebuild writes them
  int indexCount;
  uint8_t flag;  // the table's ChangeFlags bit: its row of the catalogue (table_kind.h)

  const SampleField& Key() const { return fields[0]; }
  // The field tagged `tag`. REQUIRES: the layout has it (a miss is a fault of the
  // generator and ends the process through FatalError).
  const SampleField& Field(const char* tag) const;
  // "DATABASE\\AIRPORT.DBD" and the like.
  std::string DataFile() const;
  std::string DefinitionFile() const;
  // The ".DBT" text: the field count on its own line, then one line per field.
  std::string DefinitionText() const;
};

enum class SampleTable { kAirport, kRunway, kComm, kIls, kNavaid, kWaypoint, kObstruct };
constexpr int kSampleTableCount = 7;

const TableLayout& LayoutOf(SampleTable table);

// The table whose layout name or export base matches `name` without regard to case
// ("airport", "OBSTRUCT"); false when none does.
bool SampleTableByName(const std::string& name, SampleTable* table);

// Record offsets the library reads without the definition.
constexpr int kNavaidFlagsOffset = 89;
constexpr int kIlsTypeOffset = 74;

// Navaid flags byte.
constexpr int kNavaidVor = 0x01;
constexpr int kNavaidDme = 0x02;
constexpr int kNavaidTacan = 0x04;
constexpr int kNavaidNdb = 0x08;

// ILS types; ILSLOCAL.DBI holds the localizer-only installations.
constexpr int kIlsCategoryOne = 1;
constexpr int kIlsCategoryTwo = 2;
constexpr int kIlsCategoryThree = 3;
constexpr int kIlsLocalizerOnly = 64;

#endif  // SAMPLE_TABLE_LAYOUTS_H_
