// map [TABLE...] [--dex FILE.dex]... -o map.html: one self-contained page that shows
// where an installation's records lie and, drawn over them one by one, where each
// export's records lie, coloured by what an import of that export would do.
//
// The installed records of the named tables (all tables that have a position when
// none is named) are binned into the density grid of density_grid.h. Each export is
// judged on its own against the installation by the forecast diff prints
// (import_forecast.h), so the page's counts are diff's. The page (map_page.h)
// carries everything it needs: it loads nothing and its policy allows nothing from
// outside. It is written as make-dex writes an export: under a temporary name beside
// the target, renamed into place only once complete; "-o -" writes it to standard
// output once it is complete.

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/density_grid.h"
#include "teskdb/import_forecast.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/installed_table.h"
#include "teskdb/map_page.h"
#include "teskdb/output.h"
#include "teskdb/output_file.h"
#include "teskdb/positions.h"
#include "teskdb/record_writer.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/table_archive.h"
#include "teskdb/table_name.h"

using namespace teskar;

namespace {

struct NamedExport {
  std::string path;   // absolute
  std::string shown;  // as the user gave it
};

void AppendString(const std::string& text, std::string* json) { AppendJsonString(text, json); }

// Degrees with five decimals (about a metre), the precision a map needs.
void AppendDegrees(double degrees, std::string* json) {
  char text[32];
  snprintf(text, sizeof text, "%.5f", degrees);
  *json += text;
}

// "[lat,lon" of a possible position in degrees, or "[null,null" for another.
void AppendPosition(const Position& position, std::string* json) {
  if (ImpossiblePosition(position)) {
    *json += "null,null";
    return;
  }
  AppendDegrees(position.latitude / kArcSecondsPerDegree, json);
  *json += ',';
  AppendDegrees(DisplayLongitude(position.longitude), json);
}

// One export as the page draws it. Per record: [outcome, lat, lon, [values]] with
// outcome 0 new, 1 changed, 2 same, 3 ignored; a changed record adds its changes
// ([[column, before, after], ...]) and, when it moved, its position before and the
// distance in km (null when a position is impossible).
void AppendExport(const NamedExport& named, const ImportForecast& forecast, double maxMoveKm,
                  std::string* json) {
  const ForecastCounts counts = CountForecast(forecast, maxMoveKm);
  *json += "{\"file\":";
  AppendString(named.shown, json);
  *json += ",\"table\":";
  AppendString(forecast.kind->displayName, json);
  *json += ",\"positioned\":";
  *json += forecast.positions.present() ? "true" : "false";
  *json += ",\"counts\":{\"new\":" + std::to_string(counts.added) +
           ",\"changed\":" + std::to_string(counts.changed) +
           ",\"same\":" + std::to_string(counts.same) +
           ",\"ignored\":" + std::to_string(counts.ignored) +
           ",\"movedFar\":" + std::to_string(counts.movedFar) +
           ",\"impossible\":" + std::to_string(counts.impossible) + "}";
  *json += ",\"summary\":";
  AppendString(CountsText(counts, maxMoveKm), json);
  *json += ",\"columns\":[";
  const std::vector<Column>& columns = forecast.columns.columns;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) *json += ',';
    AppendString(columns[i].name, json);
  }
  *json += "],\"key\":" + std::to_string(forecast.columns.keyColumn) + ",\"records\":[\n";
  ValueText value;
  for (size_t r = 0; r < forecast.records.size(); ++r) {
    StopIfInterrupted();
    const RecordForecast& told = forecast.records[r];
    const uint8_t* record =
        forecast.exported.data() + r * size_t{static_cast<size_t>(forecast.recordSize)};
    if (r > 0) *json += ",\n";
    *json += '[' + std::to_string(static_cast<int>(told.outcome)) + ',';
    if (forecast.positions.present()) {
      AppendPosition(PositionOf(forecast, r), json);
    } else {
      *json += "null,null";
    }
    *json += ",[";
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) *json += ',';
      DecodeField(columns[i], record, &value);
      AppendString(value.text, json);
    }
    *json += ']';
    if (told.outcome == RecordForecast::Outcome::kChanged) {
      const RecordChanges changes = ChangesOf(forecast, r);
      *json += ",[";
      for (size_t i = 0; i < changes.fields.size(); ++i) {
        const FieldChange& change = changes.fields[i];
        if (i > 0) *json += ',';
        *json += '[';
        AppendString(change.column, json);
        *json += ',';
        AppendString(change.before.text, json);
        *json += ',';
        AppendString(change.after.text, json);
        *json += ']';
      }
      if (changes.bytesOutsideFields) {
        if (!changes.fields.empty()) *json += ',';
        *json += "[\"bytes outside the fields\",\"\",\"\"]";
      }
      *json += ']';
      if (told.moved) {
        *json += ',';
        AppendPosition(ReplacedPositionOf(forecast, r), json);
        *json += ',';
        if (told.movedKm >= 0) {
          *json += KmText(told.movedKm);
        } else {
          *json += "null";
        }
      }
    }
    *json += ']';
  }
  *json += "]}";
}

std::string NowText() {
  const time_t now = time(nullptr);
  struct tm parts = {};
#ifdef _WIN32
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

}  // namespace

int Map(const CommandOptions& options, const std::vector<std::string>& tables,
        const std::vector<std::string>& exports, const std::string& output) {
  std::vector<const TableKind*> kinds;
  std::string latitudeTag, longitudeTag;
  for (const std::string& name : tables) {
    const TableKind* kind = &TableKindNamed(name);
    if (!PositionTags(*kind, &latitudeTag, &longitudeTag)) {
      EndCommand(kExitError, "table " + ShortName(*kind) + " has no position to map");
    }
    bool seen = false;
    for (const TableKind* k : kinds) seen = seen || k == kind;
    if (!seen) kinds.push_back(kind);
  }
  const bool named = !kinds.empty();
  if (!named) {
    for (const TableKind& kind : kTableKinds) {
      if (PositionTags(kind, &latitudeTag, &longitudeTag)) kinds.push_back(&kind);
    }
  }
  std::vector<NamedExport> namedExports;
  for (const std::string& file : exports) namedExports.push_back({FromStartFolder(file), file});
  // "-o -": the page is whole in memory before any of it is written, so it goes to
  // standard output at the end, as make-dex's export does.
  const bool toOutput = output == "-";
  const std::string shownOutput = toOutput ? "standard output" : ShownText(output);
  Installation installation = Installation::Locate(options.install);
  std::optional<OutputFile> page;
  if (!toOutput) page.emplace(FromStartFolder(output), shownOutput, installation);

  // Each export on its own against the installation, as diff judges it.
  std::string exportsJson;
  bool anyChangesNothing = false;
  int64_t exported = 0;
  for (const NamedExport& e : namedExports) {
    const ImportForecast forecast = ForecastImport(installation, e.path, e.shown, options.types);
    if (!forecast.refusal.empty()) {
      EndCommand(kExitFound, ShownText(e.shown) + ": TESKAR would not import it: " +
                                 forecast.refusal + " (" + shownOutput + " is not written)");
    }
    anyChangesNothing = anyChangesNothing || forecast.changesNothing;
    exported += static_cast<int64_t>(forecast.records.size());
    if (!exportsJson.empty()) exportsJson += ",\n";
    AppendExport(e, forecast, options.maxMoveKm, &exportsJson);
  }

  // The installed records, binned.
  DensityGrid grid;
  std::string tablesJson;
  {
    ScratchFolder scratch;
    InstallationLock lock(installation);
    for (const TableKind* kind : kinds) {
      if (!named) {
        TableArchive archive(installation, *kind);
        if (archive.state() != TableArchive::State::kMounted) {
          fprintf(stderr, "teskdb: %s: no archive that mounts; the map leaves it out\n",
                  kind->displayName);
          continue;
        }
      }
      InstalledTable table(installation, *kind, scratch);
      const PositionFields fields =
          FindPositionFields(*kind, table.definition(), table.RecordSize());
      if (!fields.present()) {
        fprintf(stderr,
                "teskdb: %s: its definition has no %s and %s fields; the map leaves it out\n",
                kind->displayName, fields.latitudeTag.c_str(), fields.longitudeTag.c_str());
        continue;
      }
      const int64_t impossibleBefore = grid.impossible();
      RecordStream records = table.Records();
      int64_t count = 0;
      while (const uint8_t* record = records.Next()) {
        if ((++count & 65535) == 0) StopIfInterrupted();
        grid.Add(ReadPosition(fields, record));
      }
      if (!tablesJson.empty()) tablesJson += ',';
      tablesJson += "{\"name\":";
      AppendString(kind->displayName, &tablesJson);
      tablesJson += ",\"records\":" + std::to_string(count) +
                    ",\"impossible\":" + std::to_string(grid.impossible() - impossibleBefore) + "}";
    }
  }

  std::string json = "{\"installation\":";
  AppendString(installation.folder(), &json);
  json += ",\"made\":";
  AppendString(NowText(), &json);
  char threshold[32];
  snprintf(threshold, sizeof threshold, "%g", options.maxMoveKm);
  json += ",\"maxMoveKm\":";
  json += threshold;
  json += ",\"tables\":[" + tablesJson + "]";
  json += ",\"density\":{\"columns\":" + std::to_string(DensityGrid::kColumns) +
          ",\"rows\":" + std::to_string(DensityGrid::kRows) +
          ",\"densest\":" + std::to_string(grid.Densest()) + ",\"cells\":\"" + grid.Encoded() +
          "\"}";
  json += ",\"exports\":[\n" + exportsJson + "]}";

  const std::string html = MapPageHtml(json);
  if (toOutput) {
    Output out;
    out.Write(html);
    out.Flush();
  } else {
    page->Write(html.data(), html.size());
    page->Commit();
  }
  fprintf(stderr, "teskdb: %s: %lld installed records, %lld exported records, %zu bytes\n",
          shownOutput.c_str(), static_cast<long long>(grid.binned() + grid.impossible()),
          static_cast<long long>(exported), html.size());
  return anyChangesNothing ? kExitFound : kExitOk;
}
