// Standard output as teskdb writes it: text gathered in a buffer of its own and
// handed to the stream in large writes, with every write checked. A reader that
// stops early (a closed pipe: SIGPIPE is ignored) ends the command quietly with
// status 141, as the standard tools end then; any other failed write (a full disk)
// ends it with status 2 and the system's reason.
//
// The tab-separated lines of tables, fields, verify and show go through Line(): one
// header line, then one line per item, the fields of a line separated by tabs. A
// field that holds a tab or a line end has it written as \t, \n or \r, so that every
// item stays one line (paths keep their backslashes as they are); other control
// characters are written as \xHH.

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
  const char* Where() const;

  FILE* stream_;
  std::string buffer_;
  bool failed_ = false;
};

// `text` with tab, line feed and carriage return escaped as above, and the other
// control characters (below 0x20, and 0x7F) as \xHH.
std::string EscapeTabField(std::string_view text);

// Ends the command right after a write to `stream`, shown as `where` ("standard
// output"), failed, as errno tells: quietly with status 141 when the reader has
// gone, otherwise with status 2 and the reason.
[[noreturn]] void EndWrite(FILE* stream, const std::string& where);

#endif  // TESKDB_OUTPUT_H_
