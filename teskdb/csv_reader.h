// Rows of a CSV file as RFC 4180 describes them, read one at a time: values
// separated by commas, a value in double quotes may hold commas, line ends and
// doubled quotes. Rows may end with CRLF or LF alone; empty lines are passed over,
// and a byte-order mark at the start of the file is dropped.
//
// A line, and a row (whose quoted values may hold line ends), may hold at most
// kLongestLine bytes: the reader holds no more than that in memory, whatever the
// input. It reads in pieces of 64 KiB and looks for an
// interrupt before each, so Ctrl+C takes effect at once even on a huge line.

#ifndef TESKDB_CSV_READER_H_
#define TESKDB_CSV_READER_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The longest line the CSV and JSON readers take: 1 MiB.
constexpr size_t kLongestLine = size_t{1} << 20;

class CsvReader {
 public:
  // Reads `file`, which must stay open as long as the object.
  explicit CsvReader(FILE* file);

  // The next row's values; false at the end of the file or after an error. `line`
  // receives the number of the line the row starts on (from 1). Ends the command
  // (status 130) when the user asks to stop.
  bool Next(std::vector<std::string>* values, int64_t* line);
  // Set when the file does not read as CSV (a quote left open, a character after a
  // closing quote, a line or row longer than kLongestLine) or cannot be read: says why and
  // on which line.
  const std::string& error() const { return error_; }

 private:
  int Get();
  int Peek();
  void Fail(const std::string& text);

  FILE* file_;
  std::vector<char> buffer_;
  size_t fill_ = 0;
  size_t next_ = 0;
  bool started_ = false;
  bool stopped_ = false;  // after an error: nothing more is read
  int64_t line_ = 1;
  size_t lineBytes_ = 0;  // of the line being read, so far
  size_t rowBytes_ = 0;   // of the row being read, so far
  int64_t rowLine_ = 1;   // where that row began
  std::string error_;
};

#endif  // TESKDB_CSV_READER_H_
