// diff FILE.dex: what importing the export would do, changing nothing. First come the
// checks TESKAR makes, in its order and with its texts:
//   - the file opens ("File not found: %s.", status 2);
//   - it holds a header ("Corrupt database import file.");
//   - the header names a table of the catalogue ("Unknown table: %s.", where TESKAR
//     ends silently);
//   - the table's archive mounts ("No archive for table %s.", likewise) and may be
//     replaced ("Cannot rebuild %s pod file.");
//   - its entries can be unpacked ("Cannot extract files from %s pod file.");
//   - the record size and length fit ("Invalid record size in export file.",
//     "Corrupt database import file.").
// A failed check ends with status 1.
//
// Then comes one line per exported record, in export order: "new KEY", "same KEY",
// "changes KEY: tag old -> new, ..." or "ignored KEY". An ignored key equals a stored
// one as text but not over the key's whole width, and the import neither inserts nor
// replaces it. Last comes the line "N new, M changed, K the same" (", I ignored" when
// there are any, then ", F moved farther than 100 km" and ", P with an impossible
// position" when there are any). A changed record whose position changed ends with
// the distance it moved, "(moved 12.3 km)": great-circle, on a sphere of 6,371 km.
//
// The outcomes are the forecast of import_forecast.h, which the map draws too.

#include <string>

#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/import_forecast.h"
#include "teskdb/installation.h"
#include "teskdb/output.h"
#include "teskdb/record_writer.h"
#include "teskdb/scratch_folder.h"

namespace {

// A value as a change line shows it: texts in quotes, numbers and hex as they are.
std::string Shown(const ValueText& value, bool text) {
  if (!text || value.number || value.text.compare(0, 2, "0x") == 0) return value.text;
  std::string quoted;
  AppendJsonString(value.text, &quoted);
  return quoted;
}

// "tag old -> new, ..." for the columns that differ, and how far the record moved.
std::string Changes(const RecordForecast& record) {
  std::string text;
  for (const FieldChange& change : record.changes) {
    if (!text.empty()) text += ", ";
    text += change.column + " " + Shown(change.before, change.text) + " -> " +
            Shown(change.after, change.text);
  }
  if (record.bytesOutsideFields) {
    if (!text.empty()) text += ", ";
    text += "bytes outside the fields";
  }
  if (record.movedKm >= 0) text += " (moved " + KmText(record.movedKm) + " km)";
  return text;
}

}  // namespace

int Diff(const CommandOptions& options, const std::string& fileName) {
  Installation installation = Installation::Locate(options.install);
  const ImportForecast forecast =
      ForecastImport(installation, FromStartFolder(fileName), fileName, options.types);
  Output out;
  if (!forecast.refusal.empty()) {
    // TESKAR's verdict on an export it would not import.
    out.Write(forecast.refusal + "\n");
    out.Flush();
    EndCommand(kExitFound, "");
  }

  for (const RecordForecast& r : forecast.records) {
    switch (r.outcome) {
      case RecordForecast::Outcome::kNew:
        out.Write("new " + r.key + "\n");
        break;
      case RecordForecast::Outcome::kIgnored:
        out.Write("ignored " + r.key + "\n");
        break;
      case RecordForecast::Outcome::kSame:
        out.Write("same " + r.key + "\n");
        break;
      case RecordForecast::Outcome::kChanged:
        out.Write("changes " + r.key + ": " + Changes(r) + "\n");
        break;
    }
  }
  out.Write(CountsText(CountForecast(forecast, options.maxMoveKm), options.maxMoveKm) + "\n");
  out.Flush();
  if (forecast.changesNothing) {
    EndCommand(kExitFound,
               "the import would change no record: the table's definition is missing "
               "or its key field lies outside the record");
  }
  return kExitOk;
}
