// make_sample: writes a sample installation of the navigation database.
//
//   make_sample FOLDER [--scale N] [--export-fraction F] [--tables LIST] [--data FILE]
//
// FOLDER receives system\<table>.epd for the tables and exports\ with the sample
// export files. All seven tables are written unless --tables names some. The airport
// table is always written, since it is what marks an installation. --scale N makes
// the waypoint and obstruction tables N records each and the airport table at least
// N. --export-fraction F adds exports\<table>-fraction.dex for each table, F x its
// records, half new keys and half changed records. --data names the airport extract
// (default: the project's sample/data/airports.tsv).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/misuse.h"
#include "platform/files.h"
#include "platform/process.h"
#include "sample/airport_data.h"
#include "sample/export_writer.h"
#include "sample/generator_end.h"
#include "sample/installation_writer.h"
#include "sample/sample_generator.h"

using namespace teskar;

#ifndef SAMPLE_AIRPORT_DATA
#define SAMPLE_AIRPORT_DATA "sample/data/airports.tsv"
#endif

namespace {

// A library path as the summary shows it: with '/', as a shell user types it.
std::string Shown(const std::string& path) {
  std::string shown = path;
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  return shown;
}

const char kUsage[] =
    "usage: make_sample FOLDER [--scale N] [--export-fraction F] [--tables LIST] [--data FILE]\n"
    "  FOLDER             the installation to write (created when missing)\n"
    "  --scale N          N waypoints and N obstructions, and at least N airports\n"
    "  --export-fraction F  also write exports/<table>-fraction.dex: F x each table,\n"
    "                     half new keys, half changed records (0 < F <= 1)\n"
    "  --tables LIST      comma-separated tables to write (airport,runway,comm,ils,\n"
    "                     navaid,waypoint,obstruct); the airport table is always written\n"
    "  --data FILE        the airport extract (default " SAMPLE_AIRPORT_DATA ")\n";

[[noreturn]] void Usage(const char* problem) {
  if (problem != nullptr) fprintf(stderr, "make_sample: %s\n", problem);
  fputs(kUsage, stderr);
  exit(2);
}

bool ParseTables(const std::string& list, SampleOptions* options) {
  for (bool& t : options->tables) t = false;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    SampleTable table;
    if (!SampleTableByName(list.substr(start, comma - start), &table)) return false;
    options->tables[static_cast<int>(table)] = true;
    start = comma + 1;
  }
  options->tables[static_cast<int>(SampleTable::kAirport)] = true;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SetMisuseHandler(&FatalError);
  std::string folder;
  std::string data = SAMPLE_AIRPORT_DATA;
  SampleOptions options;
  double fraction = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--scale" && hasValue) {
      char* end = nullptr;
      long long n = strtoll(argv[++i], &end, 10);
      if (*end != '\0' || n <= 0 || n > 50000000) Usage("--scale wants a count from 1 to 50000000");
      options.scale = n;
    } else if (arg == "--export-fraction" && hasValue) {
      char* end = nullptr;
      fraction = strtod(argv[++i], &end);
      if (*end != '\0' || !(fraction > 0 && fraction <= 1)) {
        Usage("--export-fraction wants a number above 0 and at most 1");
      }
    } else if (arg == "--tables" && hasValue) {
      if (!ParseTables(argv[++i], &options)) Usage("--tables names an unknown table");
    } else if (arg == "--data" && hasValue) {
      data = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      Usage(nullptr);
    } else if (arg.compare(0, 1, "-") != 0 && folder.empty()) {
      folder = arg;
    } else {
      Usage(("unexpected argument " + arg).c_str());
    }
  }
  if (folder.empty()) Usage("no installation folder given");

  std::vector<SourceAirport> airports;
  std::string error;
  if (!LoadAirports(data, &airports, &error)) FatalError(error.c_str());

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !platform::SetWorkingFolder(folder.c_str())) {
    FatalError(("cannot make " + folder + " the working folder").c_str());
  }

  SampleGenerator generator(std::move(airports), options);
  generator.BuildTables();
  printf("make_sample: writing %s\n", folder.c_str());
  for (int i = 0; i < kSampleTableCount; ++i) {
    SampleTable table = static_cast<SampleTable>(i);
    if (!generator.Includes(table)) continue;
    const TableRecords& records = generator.Table(table);
    if (!WriteTableArchive(records, &error)) FatalError(error.c_str());
    printf("  %-30s %9lld records of %3d bytes\n", Shown(records.layout().archive).c_str(),
           static_cast<long long>(records.count()), records.layout().recordSize);
  }
  // The loose files are gone; their folder goes too, so the installation is as fresh
  // as the simulator's own.
  std::filesystem::remove(platform::NativePath("DATABASE"), ec);

  platform::MakeFolder("exports");
  std::vector<SampleExport> exports = generator.SampleExports();
  if (fraction > 0) {
    for (SampleExport& e : generator.FractionExports(fraction)) exports.push_back(std::move(e));
  }
  for (const SampleExport& e : exports) {
    if (!WriteExport(e, &error)) FatalError(error.c_str());
    printf("  %-30s %9lld %s records\n", Shown(e.file).c_str(),
           static_cast<long long>(e.records.count()), e.records.layout().name);
  }
  return 0;
}
