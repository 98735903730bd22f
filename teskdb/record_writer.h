// Records written out in one of teskdb's formats, one record at a time, so that a
// dump's memory does not grow with the table:
//
//   csv    RFC 4180: a header row of the column names, then one row per record;
//          commas between values, a value in double quotes only where it holds a
//          comma, a quote or a line end (its quotes doubled), CRLF after each row;
//          the header row may be left out and LF written instead (CsvStyle)
//   json   one array with one object per record, one object per line, each keyed
//          by the column names in definition order; texts and hex as strings,
//          numbers as numbers
//   jsonl  JSON Lines: the same objects, one per line, without the array
//   table  tab-separated lines: a header line ("record" and the column names),
//          then per record its number (from 1) and its values
//
// All three are UTF-8 without a byte-order mark; json and table end their lines
// with LF.

#ifndef TESKDB_RECORD_WRITER_H_
#define TESKDB_RECORD_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "teskdb/columns.h"
#include "teskdb/field_value.h"
#include "teskdb/output.h"

enum class RecordFormat { kCsv, kJson, kJsonLines, kTable };

// The format named "csv", "json" or "jsonl"; ends the command (status 2) for any
// other name.
RecordFormat RecordFormatNamed(const std::string& name);

struct CsvStyle {
  bool header = true;
  const char* lineEnd = "\r\n";
};

// The CSV style of --no-header and --line-ends ("", "crlf" or "lf"); ends the
// command (status 2) for other line ends.
CsvStyle CsvStyleNamed(bool noHeader, const std::string& lineEnds);

class RecordWriter {
 public:
  // Writes to `out` in `format`; nothing is written before the first Write or End.
  RecordWriter(Output* out, RecordFormat format, const std::vector<Column>& columns,
               CsvStyle csv = {});

  // One record, whose number counts from 1.
  void Write(const uint8_t* record, int64_t number);
  // Closes the output (the header alone, or "[]", when no record came).
  void End();

 private:
  void Begin();

  Output* out_;
  RecordFormat format_;
  const std::vector<Column>& columns_;
  CsvStyle csv_;
  std::vector<std::string> jsonKeys_;  // each column name as a JSON string and ':'
  bool begun_ = false;
  bool any_ = false;
  std::string line_;
  ValueText value_;
};

// `text` as a CSV value: in double quotes, its quotes doubled, when it holds a
// comma, a double quote, a carriage return or a line feed; otherwise as it stands.
void AppendCsvValue(const std::string& text, std::string* out);

// `text` (UTF-8) as a JSON string with its quotes.
void AppendJsonString(const std::string& text, std::string* out);

#endif  // TESKDB_RECORD_WRITER_H_
