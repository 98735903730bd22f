// make-dex TABLE INPUT -o OUTPUT.dex: an export of the table from INPUT, a CSV file
// whose header row names the columns, a JSON file holding one array of objects
// keyed by column name, or JSON Lines, one such object per line (dump writes all
// three). The installed table's definition gives the columns and its data file the
// record size. The key column must be there, and so must every other column dump
// writes, unless the user says what a left-out column holds: --update takes the
// installed record's value (found by its key as the import finds it), --fill-zero
// zero bytes. A partial input can so never wipe a field by accident.
//
// Every value is checked against its field (the value rules of field_value.h):
// an unknown column, a text longer than its field, a character without a
// Windows-1252 form, a number that does not fit or does not read as one, an empty
// key. Each error names the input's line and column (CSV) or record number and key
// (JSON); all of them are listed (the first 100, then their count), and with any
// error nothing is written. The records are streamed into a temporary file beside
// OUTPUT, which is renamed into place only when all went well. "-" reads standard
// input; "-o -" writes the export into the scratch folder and copies it to standard
// output once it is complete, since its header counts the records.
//
// A position given as a decimal number must be possible (positions.h): a latitude
// beyond 90 degrees is refused unless --allow-bad-positions is given. Positions given
// in hex are taken as they stand, so that every table dump writes reads back. With
// --update, a position the input leaves out is the installed one, taken as it stands.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "navdb/export_header.h"
#include "platform/file_handle.h"
#include "teskdb/columns.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/csv_reader.h"
#include "teskdb/field_value.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/installed_table.h"
#include "teskdb/json_records.h"
#include "teskdb/output.h"
#include "teskdb/output_file.h"
#include "teskdb/positions.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/standard_input.h"
#include "teskdb/table_name.h"

using namespace teskar;

namespace {

constexpr size_t kListedErrors = 100;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

enum class InputFormat { kCsv, kJson, kJsonLines };

InputFormat InputFormatOf(const std::string& format, const std::string& input) {
  if (format == "csv") return InputFormat::kCsv;
  if (format == "json") return InputFormat::kJson;
  if (format == "jsonl") return InputFormat::kJsonLines;
  if (!format.empty())
    EndCommand(kExitError, "--format " + ShownText(format) + ": give csv, json or jsonl");
  const std::string lower = Lower(input);
  if (input == "-" || EndsWith(lower, ".csv")) return InputFormat::kCsv;
  if (EndsWith(lower, ".json")) return InputFormat::kJson;
  if (EndsWith(lower, ".jsonl")) return InputFormat::kJsonLines;
  EndCommand(kExitError,
             "INPUT " + ShownText(input) +
                 ": give a .csv, .json or .jsonl file, or name the format with --format");
}

// The errors of one run: listed as they come, the first ones in full.
class ErrorList {
 public:
  void Add(const std::string& text) {
    if (texts_.size() < kListedErrors) texts_.push_back(text);
    ++count_;
  }
  bool any() const { return count_ > 0; }
  void Print(const std::string& input) const {
    for (const std::string& text : texts_)
      fprintf(stderr, "teskdb: %s: %s\n", input.c_str(), text.c_str());
    if (count_ > texts_.size()) {
      fprintf(stderr, "teskdb: %s: and %zu more errors\n", input.c_str(), count_ - texts_.size());
    }
  }
  size_t count() const { return count_; }

 private:
  std::vector<std::string> texts_;
  size_t count_ = 0;
};

// What a column the input leaves out holds.
enum class LeftOut { kRefused, kInstalled, kZero };

// The installed records by key, for --update: the keys in stored order, looked up
// over the key's whole width, as the import looks up the record it replaces.
class InstalledRecords {
 public:
  InstalledRecords(const InstalledTable& table, const Column& key)
      : table_(table), key_(key), width_(static_cast<size_t>(key.width)) {
    keys_.resize(static_cast<size_t>(table.RecordCount()) * width_);
    RecordStream records = table.Records();
    for (uint8_t* to = keys_.data(); const uint8_t* record = records.Next(); to += width_) {
      memcpy(to, record + key.offset, width_);
    }
  }

  // Reads the record whose key is the key of `record` into `into`; false when the
  // table holds none.
  bool Find(const uint8_t* record, uint8_t* into) const {
    int64_t lo = 0;
    int64_t hi = table_.RecordCount() - 1;
    while (lo <= hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      const int order = memcmp(record + key_.offset, keys_.data() + mid * width_, width_);
      if (order == 0) {
        table_.ReadRecord(mid, into);
        return true;
      }
      if (order < 0) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return false;
  }

 private:
  const InstalledTable& table_;
  const Column& key_;
  size_t width_;
  std::vector<uint8_t> keys_;
};

// Builds the records, checks every value and writes the records while none failed.
class RecordMaker {
 public:
  RecordMaker(const ColumnSet& set, int32_t recordSize, LeftOut leftOut,
              const InstalledRecords* installed, OutputFile* writer, ErrorList* errors)
      : set_(set),
        record_(static_cast<size_t>(recordSize)),
        base_(static_cast<size_t>(recordSize)),
        given_(set.columns.size()),
        leftOut_(leftOut),
        installed_(installed),
        writer_(writer),
        errors_(errors) {}

  // The column named `name`, or -1.
  int ColumnNamed(const std::string& name) const {
    for (size_t i = 0; i < set_.columns.size(); ++i) {
      if (set_.columns[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  const Column& column(int i) const { return set_.columns[static_cast<size_t>(i)]; }
  size_t ColumnCount() const { return set_.columns.size(); }
  const std::string& KeyName() const { return set_.columns[set_.keyColumn].name; }
  LeftOut leftOut() const { return leftOut_; }

  // The names of the columns `given` leaves out, joined by ", ".
  std::string Missing(const std::vector<bool>& given) const {
    std::string names;
    for (size_t i = 0; i < given.size(); ++i) {
      if (given[i]) continue;
      if (!names.empty()) names += ", ";
      names += set_.columns[i].name;
    }
    return names;
  }

  void Begin() {
    std::fill(record_.begin(), record_.end(), 0);
    std::fill(given_.begin(), given_.end(), false);
  }
  // Checks the position fields of values given as decimal numbers.
  void CheckPositions(const PositionFields& fields) { positions_ = fields; }

  // Stores one value; false (with the reason in `error`) when it does not fit.
  bool Set(int column, const InputValue& value, std::string* error) {
    given_[static_cast<size_t>(column)] = true;
    const Column& c = set_.columns[static_cast<size_t>(column)];
    if (!EncodeField(c, value, record_.data(), error)) return false;
    return PositionPossible(c, value, error);
  }
  // Ends the record named `place` in errors.
  void End(const std::string& place) {
    StopIfInterrupted();
    ++count_;
    const Column& key = set_.columns[set_.keyColumn];
    const uint8_t* keyBytes = record_.data() + key.offset;
    if (std::all_of(keyBytes, keyBytes + key.width, [](uint8_t b) { return b == 0; })) {
      errors_->Add(place + ": the key is empty");
    } else if (std::find(given_.begin(), given_.end(), false) != given_.end()) {
      if (leftOut_ == LeftOut::kInstalled) {
        if (!installed_->Find(record_.data(), base_.data())) {
          errors_->Add(place + ": the table holds no record with this key, so --update has no " +
                       "values for the columns left out (" + Missing(given_) + ")");
        } else {
          // The installed record, with the columns the input gives.
          for (size_t i = 0; i < given_.size(); ++i) {
            if (!given_[i]) continue;
            const Column& c = set_.columns[i];
            memcpy(base_.data() + c.offset, record_.data() + c.offset,
                   static_cast<size_t>(c.width));
          }
          record_.swap(base_);
        }
      } else if (leftOut_ == LeftOut::kRefused) {
        errors_->Add(place + ": " + LeftOutText(Missing(given_)));
      }
    }
    if (!errors_->any()) writer_->Write(record_.data(), record_.size());
  }
  int64_t count() const { return count_; }

  // Why an input that leaves out `names` is refused, and the two ways on.
  static std::string LeftOutText(const std::string& names) {
    return "the columns " + names +
           " are left out; give them, or --update to keep the installed records' values, or "
           "--fill-zero to make them zero bytes";
  }

 private:
  static bool GivenInHex(const InputValue& value) {
    if (value.type != InputValue::Type::kString) return false;
    const size_t start = value.text.find_first_not_of(" \t");
    return start != std::string::npos && value.text.size() >= start + 2 &&
           value.text[start] == '0' &&
           (value.text[start + 1] == 'x' || value.text[start + 1] == 'X');
  }

  bool PositionPossible(const Column& c, const InputValue& value, std::string* error) const {
    if (!positions_.present() || GivenInHex(value)) return true;
    const Position position = ReadPosition(positions_, record_.data());
    if (c.offset == positions_.latitudeOffset && ImpossibleLatitude(position.latitude)) {
      *error = ShownText(value.text) +
               " is not a possible latitude: it lies beyond 90 degrees (324000 "
               "arc-seconds); --allow-bad-positions takes it";
      return false;
    }
    if (c.offset == positions_.longitudeOffset && ImpossibleLongitude(position.longitude)) {
      *error =
          ShownText(value.text) + " is not a possible longitude; --allow-bad-positions takes it";
      return false;
    }
    return true;
  }

  const ColumnSet& set_;
  PositionFields positions_;
  std::vector<uint8_t> record_;
  std::vector<uint8_t> base_;
  std::vector<bool> given_;
  LeftOut leftOut_;
  const InstalledRecords* installed_;
  OutputFile* writer_;
  ErrorList* errors_;
  int64_t count_ = 0;
};

std::string ColumnPlace(int64_t line, size_t index, const std::string& name) {
  return "line " + std::to_string(line) + ", column " + std::to_string(index + 1) + " (" +
         ShownText(name) + ")";
}

void ReadCsv(FILE* input, RecordMaker* maker, ErrorList* errors) {
  CsvReader reader(input);
  std::vector<std::string> values;
  int64_t line = 0;
  if (!reader.Next(&values, &line)) {
    errors->Add(reader.error().empty() ? "no header row" : reader.error());
    return;
  }
  // The header row: which column each value fills (-1 for none).
  std::vector<int> columns;
  std::vector<bool> named(maker->ColumnCount(), false);
  bool keyed = false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].size() > kLongestName) {
      errors->Add("line " + std::to_string(line) + ", column " + std::to_string(i + 1) +
                  ": a column name longer than " + std::to_string(kLongestName) + " bytes");
      return;
    }
    int column = maker->ColumnNamed(values[i]);
    if (column < 0) {
      errors->Add(ColumnPlace(line, i, values[i]) + ": the table has no such column");
    } else if (named[static_cast<size_t>(column)]) {
      errors->Add(ColumnPlace(line, i, values[i]) + ": the column is named twice");
      column = -1;
    } else {
      named[static_cast<size_t>(column)] = true;
    }
    keyed = keyed || values[i] == maker->KeyName();
    columns.push_back(column);
  }
  if (!keyed) {
    errors->Add("line " + std::to_string(line) + ": the key column " + maker->KeyName() +
                " is missing");
  } else if (maker->leftOut() == LeftOut::kRefused &&
             std::find(named.begin(), named.end(), false) != named.end()) {
    // Refused at once: every row would leave the same columns out.
    errors->Add("line " + std::to_string(line) + ": " +
                RecordMaker::LeftOutText(maker->Missing(named)));
    return;
  }
  std::string error;
  while (reader.Next(&values, &line)) {
    const std::string place = "line " + std::to_string(line);
    if (values.size() != columns.size()) {
      errors->Add(place + ": " + std::to_string(values.size()) + " values; the header row names " +
                  std::to_string(columns.size()));
      maker->End(place);
      continue;
    }
    maker->Begin();
    for (size_t i = 0; i < values.size(); ++i) {
      if (columns[i] < 0) continue;
      InputValue value;
      value.text = std::move(values[i]);
      if (!maker->Set(columns[i], value, &error)) {
        errors->Add(ColumnPlace(line, i, maker->column(columns[i]).name) + ": " + error);
      }
    }
    maker->End(place);
  }
  if (!reader.error().empty()) errors->Add(reader.error());
}

void ReadJson(FILE* input, bool lines, RecordMaker* maker, ErrorList* errors) {
  std::string error;
  auto record = [&](const JsonPlace& at, const std::vector<JsonMember>& members) {
    // The key as given, to name the record in its errors.
    std::string key = "no key";
    for (const JsonMember& m : members) {
      if (m.first == maker->KeyName()) key = "key " + ShownText(m.second.text);
    }
    const std::string place =
        (lines ? "line " + std::to_string(at.line) : "record " + std::to_string(at.number)) + " (" +
        key + ")";
    maker->Begin();
    std::vector<bool> given(maker->ColumnCount(), false);
    bool keyed = false;
    for (const JsonMember& m : members) {
      const int column = maker->ColumnNamed(m.first);
      if (column < 0) {
        errors->Add(place + ": the table has no column " + ShownText(m.first));
        continue;
      }
      if (given[column]) {
        errors->Add(place + ": " + m.first + " is given twice");
        continue;
      }
      given[column] = true;
      keyed = keyed || m.first == maker->KeyName();
      std::string why;
      if (!maker->Set(column, m.second, &why)) errors->Add(place + ": " + m.first + ": " + why);
    }
    if (!keyed) {
      errors->Add(place + ": the key column " + maker->KeyName() + " is missing");
      return;
    }
    maker->End(place);
  };
  if (!ReadJsonRecords(input, lines, record, &error)) errors->Add(error);
}

// Copies the complete export at `path` to standard output.
void CopyToStandardOutput(const std::string& path) {
  platform::FileHandle file(path, "rb");
  if (!file) EndCommand(kExitError, "cannot read the export in the temporary folder");
  Output out;
  std::vector<char> piece(1 << 16);
  for (;;) {
    StopIfInterrupted();
    const size_t n = fread(piece.data(), 1, piece.size(), file.get());
    out.Write(std::string_view(piece.data(), n));
    if (n < piece.size()) break;
  }
  if (ferror(file.get())) EndCommand(kExitError, "cannot read the export in the temporary folder");
  out.Flush();
}

}  // namespace

int MakeDex(const CommandOptions& options, const std::string& tableName, const std::string& input,
            const std::string& output) {
  const TableKind& kind = TableKindNamed(tableName);
  const bool fromInput = input == "-";
  const bool toOutput = output == "-";
  const std::string inputPath = fromInput ? "" : FromStartFolder(input);
  const std::string outputPath = toOutput ? "" : FromStartFolder(output);
  const std::string shownInput = fromInput ? "standard input" : ShownText(input);
  const std::string shownOutput = toOutput ? "standard output" : ShownText(output);
  const InputFormat format = InputFormatOf(options.format, input);
  const LeftOut leftOut = options.update     ? LeftOut::kInstalled
                          : options.fillZero ? LeftOut::kZero
                                             : LeftOut::kRefused;
  Installation installation = Installation::Locate(options.install);
  ScratchFolder scratch;
  // Read before the lock is taken: the run that writes it may hold the lock.
  const std::string keptInput = scratch.path() + "\\standard-input";
  if (fromInput) KeepStandardInput(keptInput, kLongestLine);
  // With --update the installed records are read while the export is made, so the
  // lock and the table stay for the whole run.
  std::optional<InstallationLock> lock;
  std::optional<InstalledTable> table;
  lock.emplace(installation);
  table.emplace(installation, kind, scratch);
  const DbDefinition definition = table->definition();
  const int32_t recordSize = table->RecordSize();
  ColumnSet set = MakeColumns(definition, recordSize, options.types);
  if (set.keyColumn < 0) EndCommand(kExitError, "the table's key field lies outside its records");
  std::optional<InstalledRecords> installed;
  if (leftOut == LeftOut::kInstalled) {
    installed.emplace(*table, set.columns[static_cast<size_t>(set.keyColumn)]);
  } else {
    table.reset();
    lock.reset();
  }

  platform::FileHandle opened(fromInput ? keptInput : inputPath, "rb");
  if (!opened) EndCommand(kExitError, "cannot open " + shownInput);
  FILE* in = opened.get();
  ErrorList errors;
  const std::string exportPath = toOutput ? scratch.path() + "\\export.dex" : outputPath;
  OutputFile writer(exportPath, shownOutput, installation);
  const uint8_t room[kExportHeaderSize] = {};
  writer.Write(room, sizeof room);
  RecordMaker maker(set, recordSize, leftOut, installed ? &*installed : nullptr, &writer, &errors);
  if (!options.allowBadPositions)
    maker.CheckPositions(FindPositionFields(kind, definition, recordSize));
  if (format == InputFormat::kCsv) {
    ReadCsv(in, &maker, &errors);
  } else {
    ReadJson(in, format == InputFormat::kJsonLines, &maker, &errors);
  }
  if (maker.count() > INT32_MAX) errors.Add("more records than an export can count");
  if (errors.any()) {
    errors.Print(shownInput);
    EndCommand(kExitError, std::to_string(errors.count()) +
                               (errors.count() == 1 ? " error" : " errors") + "; " + shownOutput +
                               " is not written");
  }
  ExportHeader header;
  strncpy(header.tableName, kind.headerName, sizeof header.tableName - 1);
  header.recordSize = recordSize;
  header.recordCount = static_cast<int32_t>(maker.count());
  uint8_t bytes[kExportHeaderSize];
  header.Encode(bytes);
  writer.WriteAt(0, bytes, sizeof bytes);
  writer.Commit();
  // The lock is let go first: the reader of standard output may be a teskdb that
  // waits for it.
  installed.reset();
  table.reset();
  lock.reset();
  if (toOutput) CopyToStandardOutput(exportPath);
  fprintf(stderr, "teskdb: %s: %lld records of table %s\n", shownOutput.c_str(),
          static_cast<long long>(maker.count()), ShortName(kind).c_str());
  return kExitOk;
}
