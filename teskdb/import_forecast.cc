// The library's import statement (import/import_statement.h), put in teskdb's terms:
// keys and values as dump writes them, positions and distances.

#include "teskdb/import_forecast.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/import_statement.h"
#include "teskdb/command_end.h"
#include "teskdb/export_file.h"
#include "teskdb/installation_lock.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/table_archive.h"
#include "teskdb/table_name.h"

using namespace teskar;

namespace {

// Turns the outcome of a stated import into a forecast that commands can count and show.
// ForecastImport runs the statement under the installation lock, maps its end to a refusal or to
// one entry per exported record, and takes over the buffers of exported and replaced records.
// KeyOf, PositionOf, ReplacedPositionOf and ChangesOf later decode from those buffers on request,
// finding a record by its number times recordSize. The buffers and the entries must therefore stay
// together and in order.
ValueText HexOf(const uint8_t* bytes, int32_t width) {
  Column raw;
  raw.offset = 0;
  raw.width = width;
  raw.kind = ValueKind::kHex;
  ValueText value;
  DecodeField(raw, bytes, &value);
  return value;
}

// The columns in which `now` differs from `before`, and whether bytes outside them do.
void Compare(const std::vector<Column>& columns, const uint8_t* before, const uint8_t* now,
             int32_t recordSize, RecordChanges* forecast) {
  // One flag per byte of the record, so that gaps between columns can be compared on their own
  // below.
  std::vector<bool> covered(static_cast<size_t>(recordSize), false);
  for (const Column& column : columns) {
    for (int32_t i = 0; i < column.width; ++i) covered[column.offset + i] = true;
    if (memcmp(before + column.offset, now + column.offset, column.width) == 0) continue;
    FieldChange change;
    change.column = column.name;
    DecodeField(column, before, &change.before);
    DecodeField(column, now, &change.after);
    // For example, 41 42 00 78 and 41 42 00 79 both read "AB" as text, so they are shown as
    // 0x41420078 and 0x41420079. text stays false for such a change.
    if (change.before.text == change.after.text) {
      // Equal as values, different in the bytes (after a text's end): the bytes.
      change.before = HexOf(before + column.offset, column.width);
      change.after = HexOf(now + column.offset, column.width);
    } else {
      change.text = column.kind == ValueKind::kText;
    }
    forecast->fields.push_back(std::move(change));
  }
  for (int32_t i = 0; i < recordSize; ++i) {
    if (!covered[i] && before[i] != now[i]) {
      forecast->bytesOutsideFields = true;
      break;
    }
  }
}

// Compares bits, not values: 0.0 and -0.0 count as different, and a NaN equals the same NaN, which
// == would deny.
bool SameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

ImportForecast ForecastImport(const Installation& installation, const std::string& path,
                              const std::string& shown, const std::vector<std::string>& types) {
  ImportForecast forecast;
  ExportFile file(path, shown);
  ImportStatement statement;
  {
    // The statement is assigned to a variable outside this block, so it outlives the scratch
    // folder and the lock. The lock goes first, then the folder.
    ScratchFolder scratch;
    InstallationLock lock(installation);
    statement = StateImport(installation.folder(), file.path(), scratch.path());
  }
  StopIfInterrupted();
  // Copied before the end is looked at, so a refused forecast carries whatever kind the statement
  // gave.
  forecast.kind = statement.kind;
  switch (statement.end) {
    case ImportStatement::End::kImports:
      break;
    case ImportStatement::End::kQuiet:
      // Where TESKAR ends silently, diff says why.
      if (statement.unknownTable) {
        forecast.refusal = "Unknown table: " + ShownText(file.TableName()) + ".";
      } else {
        forecast.refusal = std::string("No archive for table ") + statement.kind->displayName + ".";
      }
      return forecast;
    case ImportStatement::End::kCheckFailed:
      forecast.refusal = statement.text;
      return forecast;
    case ImportStatement::End::kFailed:
      if (statement.exportMissing)
        EndCommand(kExitError, "File not found: " + ShownText(shown) + ".");
      // The refusal reads the same as for an absent archive; the damage itself is told on stderr,
      // and the command goes on with a refused forecast.
      if (statement.damagedArchive) {
        const TableArchive archive(installation, *statement.kind);
        fprintf(stderr, "teskdb: %s is damaged (teskdb verify %s tells how)\n",
                archive.ShownName().c_str(), ShortName(*statement.kind).c_str());
        forecast.refusal = std::string("No archive for table ") + statement.kind->displayName + ".";
        return forecast;
      }
      forecast.refusal = statement.text;
      return forecast;
  }

  const int32_t size = statement.recordSize;
  forecast.columns = MakeColumns(statement.definition, size, types);
  forecast.recordSize = size;
  forecast.positions = statement.positions;
  forecast.changesNothing = statement.changesNothing;
  const int64_t count = statement.RecordCount();
  // Sized once, so that entry e belongs to exported record e; the accessors below rely on the
  // shared index.
  forecast.records.resize(static_cast<size_t>(count));
  const bool positioned = forecast.positions.present();
  for (int64_t e = 0; e < count; ++e) {
    const uint8_t* record = statement.Record(e);
    const StatedRecord& stated = statement.records[static_cast<size_t>(e)];
    RecordForecast& told = forecast.records[static_cast<size_t>(e)];
    // Without position fields a default Position stands in; it is not judged, since
    // told.impossible and the move below both test positioned first.
    const Position position = positioned ? ReadPosition(forecast.positions, record) : Position();
    told.impossible = positioned && ImpossiblePosition(position);
    switch (stated.outcome) {
      case StatedRecord::Outcome::kNew:
        told.outcome = RecordForecast::Outcome::kNew;
        break;
      case StatedRecord::Outcome::kIgnored:
        told.outcome = RecordForecast::Outcome::kIgnored;
        break;
      case StatedRecord::Outcome::kSame:
        told.outcome = RecordForecast::Outcome::kSame;
        told.replaced = stated.before;
        break;
      case StatedRecord::Outcome::kChanged: {
        told.outcome = RecordForecast::Outcome::kChanged;
        told.replaced = stated.before;
        if (positioned) {
          const Position before = ReadPosition(forecast.positions, statement.Before(e));
          told.moved = !SameBits(before.latitude, position.latitude) ||
                       !SameBits(before.longitude, position.longitude);
          // Otherwise movedKm keeps its -1 although moved is true: the record did move, but there
          // is no meaningful distance to give.
          if (told.moved && !ImpossiblePosition(before) && !told.impossible) {
            told.movedKm = DistanceKm(before, position);
          }
        }
        break;
      }
    }
  }
  // Moved out only after the loop, which still reads records through the statement.
  forecast.exported = std::move(statement.exported);
  forecast.replaced = std::move(statement.before);
  return forecast;
}

std::string KeyOf(const ImportForecast& forecast, size_t record) {
  const ColumnSet& set = forecast.columns;
  // Records are counted from 0 inside and from 1 in the text, so index 0 gives "record 1".
  if (set.keyColumn < 0) return "record " + std::to_string(record + 1);
  ValueText key;
  DecodeField(set.columns[set.keyColumn],
              forecast.exported.data() + record * static_cast<size_t>(forecast.recordSize), &key);
  return key.text;
}

Position PositionOf(const ImportForecast& forecast, size_t record) {
  return ReadPosition(forecast.positions,
                      forecast.exported.data() + record * static_cast<size_t>(forecast.recordSize));
}

Position ReplacedPositionOf(const ImportForecast& forecast, size_t record) {
  const size_t size = static_cast<size_t>(forecast.recordSize);
  // replaced must not be -1 here: the cast to size_t would turn it into a huge index far outside
  // the buffer.
  return ReadPosition(
      forecast.positions,
      forecast.replaced.data() + static_cast<size_t>(forecast.records[record].replaced) * size);
}

// Decodes both versions of the record anew at each call and keeps nothing in the forecast, so a
// caller that needs the result twice should hold on to it.
RecordChanges ChangesOf(const ImportForecast& forecast, size_t record) {
  RecordChanges changes;
  const size_t size = static_cast<size_t>(forecast.recordSize);
  const uint8_t* now = forecast.exported.data() + record * size;
  const uint8_t* before =
      forecast.replaced.data() + static_cast<size_t>(forecast.records[record].replaced) * size;
  Compare(forecast.columns.columns, before, now, forecast.recordSize, &changes);
  return changes;
}

// The four outcome counts add up to the number of records. movedFar and impossible are counted on
// top: a changed record that moved far is in both changed and movedFar.
ForecastCounts CountForecast(const ImportForecast& forecast, double maxMoveKm) {
  ForecastCounts counts;
  for (const RecordForecast& r : forecast.records) {
    switch (r.outcome) {
      case RecordForecast::Outcome::kNew:
        ++counts.added;
        break;
      case RecordForecast::Outcome::kChanged:
        ++counts.changed;
        break;
      case RecordForecast::Outcome::kSame:
        ++counts.same;
        break;
      case RecordForecast::Outcome::kIgnored:
        ++counts.ignored;
        break;
    }
    // Strictly greater, so a move of exactly the threshold is not counted. With a threshold of 0
    // or more, the -1 of a move without a distance is left out too.
    if (r.moved && r.movedKm > maxMoveKm) ++counts.movedFar;
    if (r.impossible) ++counts.impossible;
  }
  return counts;
}

std::string KmText(double km) {
  char text[32];
  snprintf(text, sizeof text, "%.1f", km);
  return text;
}

// REQUIRES: the maxMoveKm that CountForecast was given, or the text names the wrong threshold.
// With 2 added, 1 changed, 1 moved far and a threshold of 5 it gives "2 new, 1 changed, 0 the
// same, 1 moved farther than 5 km".
std::string CountsText(const ForecastCounts& counts, double maxMoveKm) {
  std::string text = std::to_string(counts.added) + " new, " + std::to_string(counts.changed) +
                     " changed, " + std::to_string(counts.same) + " the same";
  if (counts.ignored > 0) text += ", " + std::to_string(counts.ignored) + " ignored";
  if (counts.movedFar > 0) {
    char threshold[32];
    // %g drops needless zeros, so thresholds read "5" or "2.5", unlike the fixed decimal of
    // KmText.
    snprintf(threshold, sizeof threshold, "%g", maxMoveKm);
    text += ", " + std::to_string(counts.movedFar) + " moved farther than " + threshold + " km";
  }
  if (counts.impossible > 0) {
    text += ", " + std::to_string(counts.impossible) + " with an impossible position";
  }
  return text;
}
