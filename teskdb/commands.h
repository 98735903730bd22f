// The commands of teskdb, one function each, in the file named after it. Each returns
// its exit status (command_end.h) or ends early through CommandEnd. Every path a
// command is given is as the user typed it: relative paths are taken from the folder
// teskdb was started in.

#ifndef TESKDB_COMMANDS_H_
#define TESKDB_COMMANDS_H_

#include <string>
#include <vector>

struct CommandOptions {
  std::string install;             // --install FOLDER, or "" to look for one
  std::string format;              // --format, or "" for the command's default
  std::vector<std::string> types;  // --type NAME=KIND, in the order given
  double maxMoveKm = 100;          // diff --max-move KM
  bool positions = false;          // verify --positions
  bool allowBadPositions = false;  // make-dex --allow-bad-positions
};

// One line per table of the catalogue: its archive and what the archive holds.
int Tables(const CommandOptions& options);

// The definition of `table`: one line per field.
int Fields(const CommandOptions& options, const std::string& table);

// The records of `table` in stored order, or only those whose key is `key` when
// `hasKey`.
int Dump(const CommandOptions& options, const std::string& table, bool hasKey,
         const std::string& key);

// Every check of each table in `tables` (all, with the checks of the installation as
// a whole, when none is named).
int Verify(const CommandOptions& options, const std::vector<std::string>& tables);

// The export `file`: its header and its records.
int Show(const CommandOptions& options, const std::string& file);

// What importing the export `file` would do, record by record.
int Diff(const CommandOptions& options, const std::string& file);

// An export of `table` made from `input` (.csv or .json), written to `output`.
int MakeDex(const CommandOptions& options, const std::string& table, const std::string& input,
            const std::string& output);

// A page (`output`) that maps the installed records of `tables` (all that have a
// position, when none is named) and over them the records of each export in
// `exports`, as diff judges it.
int Map(const CommandOptions& options, const std::vector<std::string>& tables,
        const std::vector<std::string>& exports, const std::string& output);

#endif  // TESKDB_COMMANDS_H_
