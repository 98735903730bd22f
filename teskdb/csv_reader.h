// Rows of a CSV file as RFC 4180 describes them, read one at a time: values
// separated by commas, a value in double quotes may hold commas, line ends and
// doubled quotes. Rows may end with CRLF or LF alone; empty lines are passed over,
// and a byte-order mark at the start of the file is dropped.

#ifndef TESKDB_CSV_READER_H_
#define TESKDB_CSV_READER_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CsvReader {
 public:
  // Reads `file`, which must stay open as long as the object.
  explicit CsvReader(FILE* file);

  // The next row's values; false at the end of the file or after an error. `line`
  // receives the number of the line the row starts on (from 1).
  bool Next(std::vector<std::string>* values, int64_t* line);
  // Set when the file does not read as CSV (a quote left open, a character after a
  // closing quote) or cannot be read: says why and on which line.
  const std::string& error() const { return error_; }

 private:
  int Get();
  int Peek();

  FILE* file_;
  std::vector<char> buffer_;
  size_t fill_ = 0;
  size_t next_ = 0;
  bool started_ = false;
  int64_t line_ = 1;
  std::string error_;
};

#endif  // TESKDB_CSV_READER_H_
