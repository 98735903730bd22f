// The commands of teskdb, one function each, in the file named after it. Each returns
// its exit status (command_end.h) or ends early through CommandEnd. Every path a
// command is given is as the user typed it: relative paths are taken from the folder
// teskdb was started in, and "-" names standard input or output where a command
// says so.

#ifndef TESKDB_COMMANDS_H_
#define TESKDB_COMMANDS_H_

#include <cstdint>
#include <string>
#include <vector>

// Which records and columns dump and show write (record_filter.h applies it).
struct RecordChoice {
  std::string columns;  // --columns TAG,..., or "" for every column
  bool hasKey = false;  // --key
  std::string key;
  bool hasPrefix = false;  // --key-prefix
  std::string prefix;
  bool hasFrom = false;  // --from
  std::string from;
  bool hasTo = false;  // --to
  std::string to;
  std::vector<std::string> where;  // --where TAG=VALUE, each must hold
  int64_t limit = -1;              // --limit, or -1 for no limit
};

struct CommandOptions {
  std::string install;             // --install FOLDER, or "" to look for one
  std::string format;              // --format, or "" for the command's default
  std::vector<std::string> types;  // --type NAME=KIND, in the order given
  bool noHeader = false;           // --no-header: CSV without its header row
  std::string lineEnds;            // --line-ends lf|crlf, or "" for CRLF
  RecordChoice choice;             // dump and show
  bool update = false;             // make-dex --update
  bool fillZero = false;           // make-dex --fill-zero
  bool stat = false;               // diff --stat
  double maxMoveKm = 100;          // diff and map --max-move KM
  bool positions = false;          // verify --positions
  bool allowBadPositions = false;  // make-dex --allow-bad-positions
};

// One line per table of the catalogue: its archive and what the archive holds.
int Tables(const CommandOptions& options);

// The definition of `table`: one line per field.
int Fields(const CommandOptions& options, const std::string& table);

// The records of `table` in stored order, as options.choice picks them.
int Dump(const CommandOptions& options, const std::string& table);

// Every check of each table in `tables` (all, with the checks of the installation as
// a whole, when none is named).
int Verify(const CommandOptions& options, const std::vector<std::string>& tables);

// The export `file` ("-": standard input): its header and its records.
int Show(const CommandOptions& options, const std::string& file);

// What importing the export `file` would do, record by record.
int Diff(const CommandOptions& options, const std::string& file);

// An export of `table` made from `input` (.csv, .json or .jsonl; "-" for standard
// input), written to `output` ("-" for standard output).
int MakeDex(const CommandOptions& options, const std::string& table, const std::string& input,
            const std::string& output);

// A page (`output`) that maps the installed records of `tables` (all that have a
// position, when none is named) and over them the records of each export in
// `exports`, as diff judges it.
int Map(const CommandOptions& options, const std::vector<std::string>& tables,
        const std::vector<std::string>& exports, const std::string& output);

#endif  // TESKDB_COMMANDS_H_
