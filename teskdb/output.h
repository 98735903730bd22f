// Standard output as teskdb writes it: text gathered in a buffer of its own and
// handed to the stream in large writes, with every write checked. A write that fails
// (a full disk, a closed pipe: SIGPIPE is ignored) ends the command with status 2.
//
// The tab-separated lines of tables, fields, verify and show go through Line(): one
// header line, then one line per item, the fields of a line separated by tabs. A
// field that holds a tab or a line end has it written as \t, \n or \r, so that every
// item stays one line (paths keep their backslashes as they are).

#ifndef TESKDB_OUTPUT_H_
#define TESKDB_OUTPUT_H_

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class Output {
 public:
  // Writes to `stream` (standard output unless a test says otherwise).
  explicit Output(FILE* stream = stdout);
  // Flush(); a failure there is not reported, so call Flush() before a normal end.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text);
  // The fields joined by tabs, each escaped as above, and "\n".
  void Line(std::initializer_list<std::string_view> fields);
  void Line(const std::vector<std::string>& fields);
  // Hands everything on to the system. Ends the command (2) when a write failed.
  void Flush();

 private:
  void Spill();

  FILE* stream_;
  std::string buffer_;
  bool failed_ = false;
};

// `text` with tab, line feed and carriage return escaped as above.
std::string EscapeTabField(std::string_view text);

#endif  // TESKDB_OUTPUT_H_
