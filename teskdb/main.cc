// teskdb: see, check and author the navigation database. This file holds the command
// line and nothing else; each command is a function of commands.h.
//
//   teskdb [--install FOLDER] COMMAND [ARGS]
//
// Data goes to standard output, messages to standard error, and the exit status says
// which of them to look at (command_end.h).

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/standard_streams.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/scratch_folder.h"

namespace {

constexpr char kVersion[] = "teskdb " TESKDB_VERSION;
constexpr char kTableHelp[] =
    "airport, runway, navaid, ils, waypoint, comm or obstruct (or AIRPORT.DBD, Communication, ...)";

void AddTypeOption(CLI::App* command, CommandOptions* options) {
  command
      ->add_option("--type", options->types,
                   "Read and write column NAME as text, int, uint, float or hex (repeatable)")
      ->type_name("NAME=KIND");
}

void AddFormatOption(CLI::App* command, CommandOptions* options, const char* what) {
  command->add_option("--format", options->format, what)->type_name("csv|json");
}

}  // namespace

int main(int argc, char** argv) {
  platform::MakeStandardStreamsBinary();
  platform::CatchInterrupts();
  RecordStartFolder();

  CLI::App app("teskdb: see, check and author the navigation database of a Zelvane installation.",
               "teskdb");
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(1, 1);
  // --install may also follow the command.
  app.fallthrough();
  CommandOptions options;
  app.add_option("--install", options.install,
                 "The installation folder (default: the current folder when it holds "
                 "system\\airport.epd, else the one TESKAR finds)")
      ->type_name("FOLDER");

  std::string table;
  std::string file;

  CLI::App* tables = app.add_subcommand(
      "tables",
      "One line per table: archive, layout, entries, records, record size, index "
      "files, checksums");

  CLI::App* fields = app.add_subcommand(
      "fields", "The table's definition: tag, offset, width, type letter, description");
  fields->add_option("TABLE", table, kTableHelp)->required();

  CLI::App* dump = app.add_subcommand("dump", "The table's records in stored order");
  dump->add_option("TABLE", table, kTableHelp)->required();
  AddFormatOption(dump, &options, "Output format (default csv)");
  std::string key;
  CLI::Option* keyOption = dump->add_option("--key", key, "Only the records with this key");
  AddTypeOption(dump, &options);

  CLI::App* verify = app.add_subcommand(
      "verify", "Check the tables (all, and the installation as a whole, when none is named)");
  std::vector<std::string> verified;
  verify->add_option("TABLE", verified, kTableHelp);
  verify->add_flag("--positions", options.positions,
                   "Also list the records whose position is impossible (a fault) or 0,0");

  CLI::App* show = app.add_subcommand("show", "An export's header and its records");
  show->add_option("FILE", file, "The export (.dex)")->required();
  AddFormatOption(show, &options,
                  "Write the records as dump does (the header then goes to standard error)");
  AddTypeOption(show, &options);

  CLI::App* diff = app.add_subcommand(
      "diff", "What importing the export would do, record by record, changing nothing");
  diff->add_option("FILE", file, "The export (.dex)")->required();
  AddTypeOption(diff, &options);
  diff->add_option("--max-move", options.maxMoveKm,
                   "Count the changed records that moved farther than this (default 100)")
      ->type_name("KM")
      ->check(CLI::NonNegativeNumber);

  CLI::App* makeDex = app.add_subcommand(
      "make-dex",
      "An export of the table from a CSV file (a header row of column names) or a "
      "JSON file (an array of objects keyed by column name)");
  makeDex->add_option("TABLE", table, kTableHelp)->required();
  std::string input;
  std::string output;
  makeDex->add_option("INPUT", input, "The records (.csv or .json)")->required();
  makeDex->add_option("-o,--output", output, "The export to write")
      ->required()
      ->type_name("OUTPUT.dex");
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
  map->add_option("-o,--output", output, "The page to write")->required()->type_name("MAP.html");
  map->add_option("--max-move", options.maxMoveKm,
                  "Count the changed records that moved farther than this (default 100)")
      ->type_name("KM")
      ->check(CLI::NonNegativeNumber);
  AddTypeOption(map, &options);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // The parser's own codes are not ours: help and version end well, the rest are
    // usage errors.
    return app.exit(e) == 0 ? kExitOk : kExitError;
  }

  if (*tables) return RunCommand([&] { return Tables(options); });
  if (*fields) return RunCommand([&] { return Fields(options, table); });
  if (*dump) return RunCommand([&] { return Dump(options, table, keyOption->count() > 0, key); });
  if (*verify) return RunCommand([&] { return Verify(options, verified); });
  if (*show) return RunCommand([&] { return Show(options, file); });
  if (*diff) return RunCommand([&] { return Diff(options, file); });
  if (*map) return RunCommand([&] { return Map(options, mapped, mapExports, output); });
  return RunCommand([&] { return MakeDex(options, table, input, output); });
}
