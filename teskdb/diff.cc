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
// --stat prints that line alone; keys are written with their control characters
// escaped as in the tab-separated outputs. --format json gives the same as one
// object.
//
// The outcomes are the forecast of import_forecast.h (the library's import
// statement in teskdb's terms), which the map draws too.

#include <cstdio>
#include <string>

#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/import_forecast.h"
#include "teskdb/installation.h"
#include "teskdb/json_object.h"
#include "teskdb/output.h"
#include "teskdb/record_writer.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"

namespace {

const char* OutcomeName(RecordForecast::Outcome outcome) {
  switch (outcome) {
    case RecordForecast::Outcome::kNew:
      return "new";
    case RecordForecast::Outcome::kChanged:
      return "changes";
    case RecordForecast::Outcome::kSame:
      return "same";
    case RecordForecast::Outcome::kIgnored:
      break;
  }
  return "ignored";
}

// The threshold as the counts line writes it ("100", "0.5").
std::string NumberText(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// A value as the JSON output gives it: a number as a number, anything else as text.
std::string JsonValue(const ValueText& value) {
  if (value.number) return value.text;
  std::string text;
  AppendJsonString(value.text, &text);
  return text;
}

// The columns in which a changed record differs from the one it replaces, as a JSON
// array of objects ("column", "old", "new"); the bytes no column covers as the
// column null.
std::string ChangesJson(const RecordChanges& record) {
  std::string text = "[";
  for (const FieldChange& change : record.fields) {
    if (text.size() > 1) text += ',';
    text += JsonObject()
                .Text("column", change.column)
                .Raw("old", JsonValue(change.before))
                .Raw("new", JsonValue(change.after))
                .str();
  }
  if (record.bytesOutsideFields) {
    if (text.size() > 1) text += ',';
    text += JsonObject().Null("column").str();
  }
  return text + "]";
}

// A value as a change line shows it: texts in quotes, numbers and hex as they are.
std::string Shown(const ValueText& value, bool text) {
  if (!text || value.number || value.text.compare(0, 2, "0x") == 0) return value.text;
  std::string quoted;
  AppendJsonString(value.text, &quoted);
  return quoted;
}

// "tag old -> new, ..." for the columns that differ, and how far the record moved.
std::string Changes(const RecordForecast& told, const RecordChanges& record) {
  std::string text;
  for (const FieldChange& change : record.fields) {
    if (!text.empty()) text += ", ";
    text += change.column + " " + Shown(change.before, change.text) + " -> " +
            Shown(change.after, change.text);
  }
  if (record.bytesOutsideFields) {
    if (!text.empty()) text += ", ";
    text += "bytes outside the fields";
  }
  if (told.movedKm >= 0) text += " (moved " + KmText(told.movedKm) + " km)";
  return text;
}

}  // namespace

int Diff(const CommandOptions& options, const std::string& fileName) {
  const bool json = options.format == "json";
  if (!json && !options.format.empty())
    EndCommand(kExitError, "--format " + ShownText(options.format) + ": give json");
  Installation installation = Installation::Locate(options.install);
  const ImportForecast forecast =
      ForecastImport(installation, FromStartFolder(fileName), fileName, options.types);
  Output out;
  if (!forecast.refusal.empty()) {
    // TESKAR's verdict on an export it would not import.
    if (json) {
      out.Write(JsonObject().Text("refused", forecast.refusal).str() + "\n");
    } else {
      out.Write(forecast.refusal + "\n");
    }
    out.Flush();
    EndCommand(kExitFound, "");
  }

  // A table without a key column names its records by number alone: JSON gives null.
  const bool keyed = forecast.columns.keyColumn >= 0;
  bool anyTold = false;
  for (size_t index = 0; index < forecast.records.size(); ++index) {
    const RecordForecast& r = forecast.records[index];
    if (options.stat) break;
    if (json) {
      JsonObject object;
      object.Text("outcome", OutcomeName(r.outcome));
      if (keyed) {
        object.Text("key", KeyOf(forecast, index));
      } else {
        object.Null("key");
      }
      if (r.outcome == RecordForecast::Outcome::kChanged) {
        object.Raw("changes", ChangesJson(ChangesOf(forecast, index)));
        if (r.moved) {
          if (r.movedKm >= 0) {
            object.Raw("movedKm", KmText(r.movedKm));
          } else {
            object.Null("movedKm");
          }
        }
      }
      out.Write((anyTold ? ",\n" : "{\"records\":[\n") + object.str());
      anyTold = true;
      continue;
    }
    // A key may hold a line end, which would forge a line of its own.
    const std::string key = EscapeTabField(KeyOf(forecast, index));
    switch (r.outcome) {
      case RecordForecast::Outcome::kNew:
        out.Write("new " + key + "\n");
        break;
      case RecordForecast::Outcome::kIgnored:
        out.Write("ignored " + key + "\n");
        break;
      case RecordForecast::Outcome::kSame:
        out.Write("same " + key + "\n");
        break;
      case RecordForecast::Outcome::kChanged:
        out.Write("changes " + key + ": " + Changes(r, ChangesOf(forecast, index)) + "\n");
        break;
    }
  }
  const ForecastCounts counts = CountForecast(forecast, options.maxMoveKm);
  if (json) {
    // The counts' members follow the records in the same object.
    JsonObject object;
    object.Number("new", counts.added)
        .Number("changed", counts.changed)
        .Number("same", counts.same)
        .Number("ignored", counts.ignored)
        .Raw("maxMoveKm", NumberText(options.maxMoveKm))
        .Number("movedFar", counts.movedFar)
        .Number("impossible", counts.impossible);
    const std::string members = object.str().substr(1);
    if (options.stat) {
      out.Write("{" + members + "\n");
    } else {
      out.Write((anyTold ? "\n]," : "{\"records\":[],") + members + "\n");
    }
  } else {
    out.Write(CountsText(counts, options.maxMoveKm) + "\n");
  }
  out.Flush();
  if (forecast.changesNothing) {
    EndCommand(kExitFound,
               "the import would change no record: the table's definition is missing "
               "or its key field lies outside the record");
  }
  return kExitOk;
}
