// make-dex TABLE INPUT -o OUTPUT.dex: an export of the table from INPUT, a CSV file
// whose header row names the columns, or a JSON file holding one array of objects
// keyed by column name (dump writes both). The installed table's definition gives
// the columns and its data file the record size. The key column must be there; a
// column left out is zero bytes in every record.
//
// Every value is checked against its field (the value rules of field_value.h):
// an unknown column, a text longer than its field, a character without a
// Windows-1252 form, a number that does not fit or does not read as one. Each error
// names the input's line and column (CSV) or record number and key (JSON); all of
// them are listed (the first 100, then their count), and with any error nothing is
// written. The records are streamed into a temporary file beside OUTPUT, which is
// renamed into place only when all went well.
//
// A position given as a decimal number must be possible (positions.h): a latitude
// beyond 90 degrees is refused unless --allow-bad-positions is given. Positions given
// in hex are taken as they stand, so that every table dump writes reads back.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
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
#include "teskdb/output_file.h"
#include "teskdb/positions.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/table_name.h"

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

// Builds the records, checks every value and writes the records while none failed.
class RecordMaker {
 public:
  RecordMaker(const ColumnSet& set, int32_t recordSize, OutputFile* writer, ErrorList* errors)
      : set_(set), record_(static_cast<size_t>(recordSize)), writer_(writer), errors_(errors) {}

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

  void Begin() { std::fill(record_.begin(), record_.end(), 0); }
  // Checks the position fields of values given as decimal numbers.
  void CheckPositions(const PositionFields& fields) { positions_ = fields; }

  // Stores one value; false (with the reason in `error`) when it does not fit.
  bool Set(int column, const InputValue& value, std::string* error) {
    const Column& c = set_.columns[static_cast<size_t>(column)];
    if (!EncodeField(c, value, record_.data(), error)) return false;
    return PositionPossible(c, value, error);
  }
  void End() {
    StopIfInterrupted();
    ++count_;
    if (!errors_->any()) writer_->Write(record_.data(), record_.size());
  }
  int64_t count() const { return count_; }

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
    const Position position = positions_.Read(record_.data());
    if (c.offset == positions_.latitudeOffset && ImpossibleLatitude(position.latitude)) {
      *error = value.text +
               " is not a possible latitude: it lies beyond 90 degrees (324000 "
               "arc-seconds); --allow-bad-positions takes it";
      return false;
    }
    if (c.offset == positions_.longitudeOffset && ImpossibleLongitude(position.longitude)) {
      *error = value.text + " is not a possible longitude; --allow-bad-positions takes it";
      return false;
    }
    return true;
  }

  const ColumnSet& set_;
  PositionFields positions_;
  std::vector<uint8_t> record_;
  OutputFile* writer_;
  ErrorList* errors_;
  int64_t count_ = 0;
};

std::string ColumnPlace(int64_t line, size_t index, const std::string& name) {
  return "line " + std::to_string(line) + ", column " + std::to_string(index + 1) + " (" + name +
         ")";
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
  bool keyed = false;
  for (size_t i = 0; i < values.size(); ++i) {
    int column = maker->ColumnNamed(values[i]);
    if (column < 0) {
      errors->Add(ColumnPlace(line, i, values[i]) + ": the table has no such column");
    } else if (std::find(columns.begin(), columns.end(), column) != columns.end()) {
      errors->Add(ColumnPlace(line, i, values[i]) + ": the column is named twice");
      column = -1;
    }
    keyed = keyed || values[i] == maker->KeyName();
    columns.push_back(column);
  }
  if (!keyed) {
    errors->Add("line " + std::to_string(line) + ": the key column " + maker->KeyName() +
                " is missing");
  }
  std::string error;
  while (reader.Next(&values, &line)) {
    if (values.size() != columns.size()) {
      errors->Add("line " + std::to_string(line) + ": " + std::to_string(values.size()) +
                  " values; the header row names " + std::to_string(columns.size()));
      maker->End();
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
    maker->End();
  }
  if (!reader.error().empty()) errors->Add(reader.error());
}

void ReadJson(FILE* input, RecordMaker* maker, ErrorList* errors) {
  std::string error;
  auto record = [&](int64_t number, const std::vector<JsonMember>& members) {
    // The key as given, to name the record in its errors.
    std::string key = "no key";
    for (const JsonMember& m : members) {
      if (m.first == maker->KeyName()) key = "key " + m.second.text;
    }
    const std::string place = "record " + std::to_string(number) + " (" + key + ")";
    maker->Begin();
    std::vector<bool> given(maker->ColumnCount(), false);
    bool keyed = false;
    for (const JsonMember& m : members) {
      const int column = maker->ColumnNamed(m.first);
      if (column < 0) {
        errors->Add(place + ": the table has no column " + m.first);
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
    if (!keyed) errors->Add(place + ": the key column " + maker->KeyName() + " is missing");
    maker->End();
  };
  if (!ReadJsonRecords(input, record, &error)) errors->Add(error);
}

}  // namespace

int MakeDex(const CommandOptions& options, const std::string& tableName, const std::string& input,
            const std::string& output) {
  const TableKind& kind = TableKindNamed(tableName);
  const std::string inputPath = FromStartFolder(input);
  const std::string outputPath = FromStartFolder(output);
  const bool csv = EndsWith(Lower(input), ".csv");
  if (!csv && !EndsWith(Lower(input), ".json")) {
    EndCommand(kExitError, "INPUT " + input + ": give a .csv or a .json file");
  }
  Installation installation = Installation::Locate(options.install);
  ScratchFolder scratch;
  DbDefinition definition;
  int32_t recordSize;
  {
    InstallationLock lock(installation);
    InstalledTable table(installation, kind, scratch);
    definition = table.definition();
    recordSize = table.RecordSize();
  }
  ColumnSet set = MakeColumns(definition, recordSize, options.types);
  if (set.keyColumn < 0) EndCommand(kExitError, "the table's key field lies outside its records");

  platform::FileHandle in(inputPath, "rb");
  if (!in) EndCommand(kExitError, "cannot open " + input);
  ErrorList errors;
  OutputFile writer(outputPath, output);
  const uint8_t room[kExportHeaderSize] = {};
  writer.Write(room, sizeof room);
  RecordMaker maker(set, recordSize, &writer, &errors);
  if (!options.allowBadPositions)
    maker.CheckPositions(FindPositionFields(kind, definition, recordSize));
  if (csv) {
    ReadCsv(in.get(), &maker, &errors);
  } else {
    ReadJson(in.get(), &maker, &errors);
  }
  if (maker.count() > INT32_MAX) errors.Add("more records than an export can count");
  if (errors.any()) {
    errors.Print(input);
    EndCommand(kExitError, std::to_string(errors.count()) +
                               (errors.count() == 1 ? " error" : " errors") + "; " + output +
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
  fprintf(stderr, "teskdb: %s: %lld records of table %s\n", output.c_str(),
          static_cast<long long>(maker.count()), ShortName(kind).c_str());
  return kExitOk;
}
