// teskdb: see, check and author the navigation database. This file holds the command
// line and nothing else; each command is a function of commands.h.
//
//   teskdb [--install FOLDER] COMMAND [ARGS]
//
// Data goes to standard output, messages to standard error, and the exit status says
// which of them to look at (command_end.h). Help and the version are data too: they
// go through the same checked writes as every command's output.

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/misuse.h"
#include "platform/interrupts.h"
#include "platform/standard_streams.h"
#include "teskdb/command_end.h"
#include "teskdb/command_names.h"
#include "teskdb/commands.h"
#include "teskdb/output.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"

using namespace teskar;

namespace {

// The two literals are joined by the compiler, so TESKDB_VERSION must be defined as a quoted
// string.
constexpr char kVersion[] = "teskdb " TESKDB_VERSION;
constexpr char kTableHelp[] =
    "airport, runway, navaid, ils, waypoint, comm or obstruct (or AIRPORT.DBD, Communication, ...)";

void AddInstallOption(CLI::App* command, CommandOptions* options) {
  command
      ->add_option("--install", options->install,
                   "The installation folder (default: the current folder when it holds "
                   "system\\airport.epd, else the one TESKAR finds)")
      ->type_name("FOLDER");
}

// Repeated --type options gather in the one options->types, whichever command they are given to.
void AddTypeOption(CLI::App* command, CommandOptions* options) {
  command
      ->add_option("--type", options->types,
                   "Read and write column NAME as text, int, uint, float or hex (repeatable)")
      ->type_name("NAME=KIND");
}

// --max-move KM of diff and map: a distance of 0 km or more, finite, since the
// counts line and the page write it as a number.
void AddMaxMoveOption(CLI::App* command, CommandOptions* options) {
  const CLI::Validator distance(
      [](std::string& text) -> std::string {
        double km = 0;
        if (!CLI::detail::lexical_cast(text, km) || !std::isfinite(km) || km < 0) {
          return "give a distance in km of 0 or more";
        }
        return "";
      },
      "");
  command
      ->add_option("--max-move", options->maxMoveKm,
                   "Count the changed records that moved farther than this (default 100)")
      ->type_name("KM")
      ->check(distance);
}

void AddFormatOption(CLI::App* command, CommandOptions* options, const char* formats,
                     const char* what) {
  command->add_option("--format", options->format, what)->type_name(formats);
}

// The key options of one command, whose presence counts (an empty key is a key).
struct KeyOptions {
  CLI::Option* key;
  CLI::Option* prefix;
  CLI::Option* from;
  CLI::Option* to;
  CLI::Option* limit;
  // False when the options cannot hold together.
  bool Note(RecordChoice* choice) const {
    if (limit->count() > 0 && choice->limit < 0) return false;
    choice->hasKey = key->count() > 0;
    choice->hasPrefix = prefix->count() > 0;
    choice->hasFrom = from->count() > 0;
    choice->hasTo = to->count() > 0;
    return true;
  }
};

// The options of dump and show that choose records and columns and shape the CSV.
KeyOptions AddRecordOptions(CLI::App* command, CommandOptions* options) {
  RecordChoice& choice = options->choice;
  KeyOptions keys;
  command->add_option("--columns", choice.columns, "Only these columns, in this order")
      ->type_name("TAG,...");
  keys.key =
      command->add_option("--key", choice.key, "Only the records with this key")->type_name("KEY");
  keys.prefix =
      command->add_option("--key-prefix", choice.prefix, "Only the records whose key begins so")
          ->type_name("TEXT");
  keys.from =
      command->add_option("--from", choice.from, "Only the records from this key on (included)")
          ->type_name("KEY");
  keys.to = command->add_option("--to", choice.to, "Only the records up to this key (included)")
                ->type_name("KEY");
  command
      ->add_option("--where", choice.where,
                   "Only the records whose column TAG holds VALUE (repeatable: all must hold)")
      ->type_name("TAG=VALUE");
  keys.limit = command->add_option("--limit", choice.limit, "At most N records")->type_name("N");
  command->add_flag("--no-header", options->noHeader, "CSV without its header row");
  command->add_option("--line-ends", options->lineEnds, "CSV line ends (default crlf)")
      ->type_name("crlf|lf");
  AddTypeOption(command, options);
  return keys;
}

// Writes `text` to standard output as a command does, so that a failed write says so.
int WriteText(const std::string& text) {
  return RunCommand([&] {
    Output out;
    out.Write(text);
    out.Flush();
    return int{kExitOk};
  });
}

// The first argument that names the command, or "" when there is none.
std::string CommandArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--install") {
      ++i;
    } else if (arg.empty() || arg[0] != '-') {
      return arg;
    }
  }
  return "";
}

int UnknownCommand(const std::string& name) {
  fprintf(stderr,
          "teskdb: unknown command \"%s\"; the nearest is \"%s\" (teskdb help lists them)\n",
          ShownText(name).c_str(), NearestCommand(name).c_str());
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed stream's number would go to the next file,
  // and the output with it. Output to a closed stream still fails, before anything
  // is read.
  if (platform::OpenClosedStandardStreams() & platform::kOutputWasClosed) {
    fprintf(stderr, "teskdb: standard output is closed\n");
    return kExitError;
  }
  platform::MakeStandardStreamsBinary();
  platform::MakeStandardInputBinary();
  SetMisuseHandler(&EndCommandOnMisuse);
  platform::CatchInterrupts();
  RecordStartFolder();

  CLI::App app("teskdb: see, check and author the navigation database of a Zelvane installation.",
               "teskdb");
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1, 1);
  // --install may also follow the command.
  app.fallthrough();
  CommandOptions options;
  AddInstallOption(&app, &options);

  std::string table;
  std::string file;

  CLI::App* tables = app.add_subcommand(
      "tables",
      "One line per table: archive, layout, entries, records, record size, index "
      "files, checksums");
  AddInstallOption(tables, &options);
  AddFormatOption(tables, &options, "json", "Write one JSON array instead of lines");

  CLI::App* fields = app.add_subcommand(
      "fields", "The table's definition: tag, offset, width, type letter, description");
  fields->add_option("TABLE", table, kTableHelp)->required();
  AddInstallOption(fields, &options);
  AddFormatOption(fields, &options, "json", "Write one JSON array instead of lines");

  CLI::App* dump = app.add_subcommand("dump", "The table's records in stored order");
  dump->add_option("TABLE", table, kTableHelp)->required();
  AddInstallOption(dump, &options);
  AddFormatOption(dump, &options, "csv|json|jsonl", "Output format (default csv)");
  const KeyOptions dumpKeys = AddRecordOptions(dump, &options);

  CLI::App* verify = app.add_subcommand(
      "verify", "Check the tables (all, and the installation as a whole, when none is named)");
  std::vector<std::string> verified;
  verify->add_option("TABLE", verified, kTableHelp);
  verify->add_flag("--positions", options.positions,
                   "Also list the records whose position is impossible (a fault) or 0,0");
  AddInstallOption(verify, &options);
  AddFormatOption(verify, &options, "json", "Write one JSON object instead of lines");

  CLI::App* show = app.add_subcommand("show", "An export's header and its records");
  show->add_option("FILE", file, "The export (.dex), or - for standard input")->required();
  AddInstallOption(show, &options);
  AddFormatOption(show, &options, "csv|json|jsonl",
                  "Write the records as dump does (the header then goes to standard error)");
  const KeyOptions showKeys = AddRecordOptions(show, &options);

  CLI::App* diff = app.add_subcommand(
      "diff", "What importing the export would do, record by record, changing nothing");
  diff->add_option("FILE", file, "The export (.dex)")->required();
  AddInstallOption(diff, &options);
  AddFormatOption(diff, &options, "json", "Write one JSON object instead of lines");
  diff->add_flag("--stat", options.stat, "Only the line of counts");
  AddTypeOption(diff, &options);
  AddMaxMoveOption(diff, &options);

  CLI::App* makeDex = app.add_subcommand(
      "make-dex", "An export of the table from a CSV, JSON or JSON Lines file of its records");
  makeDex->footer(
      "CSV: a header row of column names, then one row per record. JSON: one array of "
      "objects keyed by column name. JSON Lines: one such object per line. The input "
      "gives every column dump writes, or --update or --fill-zero says what a left-out "
      "column holds.\n");
  makeDex->add_option("TABLE", table, kTableHelp)->required();
  std::string input;
  std::string output;
  makeDex
      ->add_option("INPUT", input, "The records (.csv, .json or .jsonl), or - for standard input")
      ->required();
  makeDex->add_option("-o,--output", output, "The export to write, or - for standard output")
      ->required()
      ->type_name("OUTPUT.dex");
  AddInstallOption(makeDex, &options);
  AddFormatOption(makeDex, &options, "csv|json|jsonl",
                  "The input's format (default: from its extension; csv for -)");
  CLI::Option* update = makeDex->add_flag(
      "--update", options.update,
      "A left-out column keeps the installed record's value (the key must be in the table)");
  makeDex
      ->add_flag("--fill-zero", options.fillZero, "A left-out column is zero bytes in every record")
      ->excludes(update);
  AddTypeOption(makeDex, &options);
  makeDex->add_flag("--allow-bad-positions", options.allowBadPositions,
                    "Take impossible positions given as decimal numbers");

  CLI::App* map = app.add_subcommand(
      "map",
      "A self-contained HTML page: the installed records' density, and each export's "
      "records coloured by what the import would do");
  std::vector<std::string> mapped;
  std::vector<std::string> mapExports;
  map->add_option("TABLE", mapped, kTableHelp + std::string(" (default: all with a position)"));
  map->add_option("--dex", mapExports, "An export to draw (repeatable)")
      ->type_name("FILE.dex")
      ->allow_extra_args(false);
  map->add_option("-o,--output", output, "The page to write, or - for standard output")
      ->required()
      ->type_name("MAP.html");
  AddInstallOption(map, &options);
  AddMaxMoveOption(map, &options);
  AddTypeOption(map, &options);

  CLI::App* help = app.add_subcommand("help", "This help, or a command's");
  std::string helped;
  help->add_option("COMMAND", helped, "The command to tell about");

  CLI::App* version = app.add_subcommand("version", "The version of teskdb");

  // An unknown command is told as such, not as a missing one.
  const std::string named = CommandArgument(argc, argv);
  if (!named.empty() && !IsCommandName(named)) return UnknownCommand(named);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The parser's own codes are not ours: help and version end well, the rest are
    // usage errors. Help goes through the checked writes.
    std::ostringstream out;
    std::ostringstream err;
    if (app.exit(e, out, err) == 0) return WriteText(out.str());
    fputs(err.str().c_str(), stderr);
    return kExitError;
  }

  if ((*dump && !dumpKeys.Note(&options.choice)) || (*show && !showKeys.Note(&options.choice))) {
    fprintf(stderr, "teskdb: --limit: give a number of 0 or more\n");
    return kExitError;
  }
  if (*help) {
    if (helped.empty()) {
      // Forgets that help was the command, whose help app.help() would give.
      app.clear();
      return WriteText(app.help());
    }
    if (!IsCommandName(helped)) return UnknownCommand(helped);
    return WriteText(app.get_subcommand(helped)->help("teskdb"));
  }
  if (*version) return WriteText(std::string(kVersion) + "\n");
  if (*tables) return RunCommand([&] { return Tables(options); });
  if (*fields) return RunCommand([&] { return Fields(options, table); });
  if (*dump) return RunCommand([&] { return Dump(options, table); });
  if (*verify) return RunCommand([&] { return Verify(options, verified); });
  if (*show) return RunCommand([&] { return Show(options, file); });
  if (*diff) return RunCommand([&] { return Diff(options, file); });
  if (*map) return RunCommand([&] { return Map(options, mapped, mapExports, output); });
  return RunCommand([&] { return MakeDex(options, table, input, output); });
}
