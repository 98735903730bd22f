// What an import of one export would do to the installation, record by record,
// worked out without changing anything. First come the checks TESKAR makes, in its
// order; an export it would refuse gets TESKAR's own text and nothing more. Then
// each exported record, in export order, gets its outcome:
//
//   new       the import inserts it
//   changed   it replaces a record whose bytes differ; the fields that differ are
//             given with their values before and after, as dump writes them
//   same      it replaces a record by identical bytes
//   ignored   its key equals a stored one as text but not over the key's whole
//             width, and the import neither inserts nor replaces it
//
// A key that the export gives more than once is told as the import meets it: the
// later record replaces the earlier one. The outcomes are the library's import
// statement (import/import_statement.h), which takes them from the import's own
// merge; this adds keys and values as dump writes them, positions and distances.
//
// Where the table has a position (positions.h), each record carries its own and a
// changed record the one it had before.

#ifndef TESKDB_IMPORT_FORECAST_H_
#define TESKDB_IMPORT_FORECAST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "navdb/table_kind.h"
#include "teskdb/columns.h"
#include "teskdb/field_value.h"
#include "teskdb/installation.h"
#include "teskdb/positions.h"

struct FieldChange {
  std::string column;
  // The values as dump writes them. Where they read the same but their bytes differ
  // (after a text's terminator), both are the field's hex.
  ValueText before;
  ValueText after;
  bool text = false;  // values of a text column (not the hex above): diff quotes texts
};

// 24 bytes: a forecast holds one per record, and works out the rest when asked
// (KeyOf, PositionOf, ChangesOf).
struct RecordForecast {
  enum class Outcome : uint8_t { kNew, kChanged, kSame, kIgnored };
  // For kChanged and kSame: the record replaced, by its number among
  // ImportForecast::replaced's records.
  int64_t replaced = -1;
  // Where the table has a position, for kChanged: how far the record moved in km (-1
  // when either position is impossible, or it did not move).
  double movedKm = -1;
  Outcome outcome = Outcome::kIgnored;
  bool moved = false;       // kChanged, and its position differs from the replaced one's
  bool impossible = false;  // the table has a position, and this record's is impossible
};

struct ImportForecast {
  // TESKAR's text when it would refuse the export ("Corrupt database import
  // file."); nothing below is filled in then.
  std::string refusal;
  const teskar::TableKind* kind = nullptr;
  ColumnSet columns;
  int32_t recordSize = 0;
  std::vector<uint8_t> exported;  // the records the import takes, in export order
  std::vector<RecordForecast> records;
  std::vector<uint8_t> replaced;  // the records replaced, recordSize bytes each
  teskar::PositionFields positions;  // of the exported records
  // The import would change no record at all: the table's definition is missing or
  // its key field lies outside the record. Every record is then kIgnored.
  bool changesNothing = false;
};

// The forecast for the export at `path` (absolute; `shown` as the user named it),
// with the `--type` overrides `types`. Ends the command (status 2) when the export
// cannot be opened ("File not found: <shown>.") or the scratch folder cannot be
// made.
// REQUIRES: no scratch folder exists (this makes and removes its own).
ImportForecast ForecastImport(const Installation& installation, const std::string& path,
                              const std::string& shown, const std::vector<std::string>& types);

// Record `record`'s key as dump writes it; "record N" when the table has no key
// column.
std::string KeyOf(const ImportForecast& forecast, size_t record);
// REQUIRES: forecast.positions.present(). The record's own position; the position of
// the record it replaces (REQUIRES: a replaced record).
Position PositionOf(const ImportForecast& forecast, size_t record);
Position ReplacedPositionOf(const ImportForecast& forecast, size_t record);

// The columns in which a changed record differs from the one it replaces, in column
// order, and whether bytes that no column covers differ too. Worked out when asked
// for, so that a forecast holds no values it may never show.
struct RecordChanges {
  std::vector<FieldChange> fields;
  bool bytesOutsideFields = false;
};
// REQUIRES: forecast.records[record].outcome == kChanged.
RecordChanges ChangesOf(const ImportForecast& forecast, size_t record);

// The counts of a forecast, as diff's summary line and the map's legend give them.
struct ForecastCounts {
  int64_t added = 0;
  int64_t changed = 0;
  int64_t same = 0;
  int64_t ignored = 0;
  int64_t movedFar = 0;    // changed records that moved farther than the threshold
  int64_t impossible = 0;  // exported records whose position is impossible
};

ForecastCounts CountForecast(const ImportForecast& forecast, double maxMoveKm);

// "N new, M changed, K the same", then ", I ignored", ", F moved farther than T km"
// and ", P with an impossible position", each only when it is not zero.
std::string CountsText(const ForecastCounts& counts, double maxMoveKm);

// A distance as teskdb writes it: km with one decimal ("12.3").
std::string KmText(double km);

#endif  // TESKDB_IMPORT_FORECAST_H_
