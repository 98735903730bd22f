/*
 * Formats records as CSV, JSON, JSON Lines or a tab-separated table, building each record in line_
 * and passing it to the output in one call. The first Write, or End when no record came, runs
 * Begin, so a header or opening bracket is written even for an empty result. End must follow the
 * last Write, as it closes the JSON array. The columns are held by reference and must outlive the
 * writer.
 */
#include "teskdb/record_writer.h"

#include "teskdb/command_end.h"
#include "teskdb/shown_text.h"

// The table format has no name here; show takes it when no --format is given.
RecordFormat RecordFormatNamed(const std::string& name) {
  if (name == "csv") return RecordFormat::kCsv;
  if (name == "json") return RecordFormat::kJson;
  if (name == "jsonl") return RecordFormat::kJsonLines;
  EndCommand(kExitError, "--format " + ShownText(name) + ": give csv, json or jsonl");
}

CsvStyle CsvStyleNamed(bool noHeader, const std::string& lineEnds) {
  CsvStyle style;
  style.header = !noHeader;
  if (lineEnds == "lf") {
    style.lineEnd = "\n";
  } else if (!lineEnds.empty() && lineEnds != "crlf") {
    // An empty name and "crlf" both leave the CRLF that CsvStyle starts with.
    EndCommand(kExitError, "--line-ends " + ShownText(lineEnds) + ": give crlf or lf");
  }
  return style;
}

void AppendCsvValue(const std::string& text, std::string* out) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    *out += text;
    return;
  }
  *out += '"';
  // Doubling the quotes turns say "hi" into "say ""hi""" once the outer quotes are added.
  for (char c : text) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

void AppendJsonString(const std::string& text, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  *out += '"';
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters.
    // As unsigned values they fall through to the last branch, so UTF-8 sequences are copied
    // unchanged.
    const unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          *out += "\\u00";
          *out += kHex[u >> 4];
          *out += kHex[u & 15];
        } else {
          *out += c;
        }
    }
  }
  *out += '"';
}

RecordWriter::RecordWriter(Output* out, RecordFormat format, const std::vector<Column>& columns,
                           CsvStyle csv)
    : out_(out), format_(format), columns_(columns), csv_(csv) {
  // The names are escaped once here, since each record repeats the same keys.
  for (const Column& column : columns_) {
    std::string key;
    AppendJsonString(column.name, &key);
    jsonKeys_.push_back(key + ":");
  }
}

void RecordWriter::Begin() {
  begun_ = true;
  line_.clear();
  switch (format_) {
    case RecordFormat::kCsv:
      if (!csv_.header) break;
      for (size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) line_ += ',';
        AppendCsvValue(columns_[i].name, &line_);
      }
      line_ += csv_.lineEnd;
      break;
    case RecordFormat::kJson:
      line_ = "[";
      break;
    case RecordFormat::kJsonLines:
      break;
    case RecordFormat::kTable:
      line_ = "record";
      for (const Column& column : columns_) line_ += "\t" + EscapeTabField(column.name);
      line_ += '\n';
      break;
  }
  out_->Write(line_);
}

void RecordWriter::Write(const uint8_t* record, int64_t number) {
  if (!begun_) Begin();
  line_.clear();
  switch (format_) {
    case RecordFormat::kCsv:
      for (size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) line_ += ',';
        DecodeField(columns_[i], record, &value_);
        AppendCsvValue(value_.text, &line_);
      }
      line_ += csv_.lineEnd;
      break;
    case RecordFormat::kJson:
    case RecordFormat::kJsonLines:
      // The separator goes before an object, because Write cannot know whether another follows.
      // The first object gets only a line feed after the bracket, later ones a comma as well, so
      // no comma is left hanging at the end.
      if (format_ == RecordFormat::kJson) line_ += any_ ? ",\n" : "\n";
      line_ += '{';
      for (size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0) line_ += ',';
        line_ += jsonKeys_[i];
        DecodeField(columns_[i], record, &value_);
        if (!value_.number) {
          AppendJsonString(value_.text, &line_);
        } else if (value_.text == "-0") {
          // A JSON reader may take -0 for the integer 0; the float keeps its sign so.
          line_ += "-0.0";
        } else {
          line_ += value_.text;
        }
      }
      line_ += '}';
      if (format_ == RecordFormat::kJsonLines) line_ += '\n';
      break;
    case RecordFormat::kTable:
      line_ = std::to_string(number);
      for (const Column& column : columns_) {
        DecodeField(column, record, &value_);
        line_ += '\t';
        line_ += EscapeTabField(value_.text);
      }
      line_ += '\n';
      break;
  }
  any_ = true;
  out_->Write(line_);
}

void RecordWriter::End() {
  if (!begun_) Begin();
  // The last object's line is still open, so a line feed precedes the bracket; without records the
  // bracket directly follows the opening one.
  if (format_ == RecordFormat::kJson) out_->Write(any_ ? "\n]\n" : "]\n");
}
