// teskdb map's figures: how large the page is and how long it takes to write,
// against the import of the export it draws. make_sample writes an installation of
// N waypoints (1,000,000 by default) with an export of E of them (10,000: half new
// keys, half changed records); then:
//   - the import: TESKAR on that export in a fresh copy of the archive, end to end;
//   - the map: `teskdb map waypoint --dex` that export, end to end (the forecast,
//     with the library's import on a scratch copy, then the density grid of the N
//     installed records, then the page);
//   - the page's size, and again with the sample's small waypoint export, which
//     gives the bytes each further exported record adds;
//   - with --first-view SCRIPT (bench/map_first_view.py) and Chromium installed, the
//     time to the large page's first view in headless Chromium.
//
// Goals are printed, never asserted: a page under 5 MB; about 200 bytes (at most 220)
// per further exported record; the map no slower than the import. A command that
// fails is a fault, and exits 1.
//
//   map_bench --teskdb PATH --teskar PATH --make-sample PATH [--records N]
//             [--exported E] [--repeat N] [--first-view SCRIPT] [--work DIR] [--quick]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/program_run.h"

namespace fs = std::filesystem;

namespace {

using bench_support::Fastest;
using bench_support::Measured;
using bench_support::RunProgram;

// The record count of the export's header.
long long ExportCount(const fs::path& dex) {
  std::ifstream in(dex, std::ios::binary);
  unsigned char header[40] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  return static_cast<long long>(header[36] | header[37] << 8 | header[38] << 16 |
                                static_cast<unsigned>(header[39]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
  std::string teskdb, teskar, makeSample, firstView, workName;
  long long records = 1000000, exported = 10000;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--teskdb") {
      teskdb = value();
    } else if (a == "--teskar") {
      teskar = value();
    } else if (a == "--make-sample") {
      makeSample = value();
    } else if (a == "--records") {
      records = std::atoll(value().c_str());
    } else if (a == "--exported") {
      exported = std::atoll(value().c_str());
    } else if (a == "--repeat") {
      repeat = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--first-view") {
      firstView = value();
    } else if (a == "--work") {
      workName = value();
    } else if (a == "--quick") {
      records = 100000;
      exported = 1000;
      repeat = 1;
    } else {
      fprintf(stderr, "map_bench: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (teskdb.empty() || teskar.empty() || makeSample.empty() || records <= 0 || exported <= 0 ||
      exported > records) {
    fprintf(stderr, "usage: map_bench --teskdb PATH --teskar PATH --make-sample PATH [...]\n");
    return 2;
  }
  for (std::string* p : {&teskdb, &teskar, &makeSample}) *p = fs::absolute(*p).string();
  if (!firstView.empty()) firstView = fs::absolute(firstView).string();
  const fs::path work = workName.empty()
                            ? fs::temp_directory_path() / ("map-bench-" + std::to_string(getpid()))
                            : fs::path(workName);
  const fs::path sample = work / "sample";
  fs::create_directories(work);
  char fraction[32];
  snprintf(fraction, sizeof fraction, "%.9g", static_cast<double>(exported) / records);
  if (!RunProgram({makeSample, sample.string(), "--scale", std::to_string(records), "--tables",
                   "waypoint", "--export-fraction", fraction},
                  work.string())
           .ok) {
    fprintf(stderr, "map_bench: make_sample failed\n");
    return 1;
  }
  fs::copy_file(teskar, sample / "TESKAR", fs::copy_options::overwrite_existing);
  const fs::path archive = sample / "system" / "waypoint.epd";
  const fs::path kept = work / "waypoint.epd";
  fs::copy_file(archive, kept, fs::copy_options::overwrite_existing);
  auto freshArchive = [&] { fs::copy_file(kept, archive, fs::copy_options::overwrite_existing); };

  const std::string big = "exports/waypoint-fraction.dex";
  const std::string small = "exports/waypoint.dex";
  const long long bigCount = ExportCount(sample / big);
  const long long smallCount = ExportCount(sample / small);
  const Measured import =
      Fastest(repeat, freshArchive, {(sample / "TESKAR").string(), big}, sample.string());
  freshArchive();
  const Measured map = Fastest(
      repeat, [] {}, {teskdb, "map", "waypoint", "--dex", big, "-o", "big.html"}, sample.string());
  const Measured smallMap =
      RunProgram({teskdb, "map", "waypoint", "--dex", small, "-o", "small.html"}, sample.string());
  if (!import.ok || !map.ok || !smallMap.ok) {
    fprintf(stderr, "map_bench: a command failed (import %d, map %d, small map %d)\n", import.ok,
            map.ok, smallMap.ok);
    return 1;
  }
  const double bigBytes = static_cast<double>(fs::file_size(sample / "big.html"));
  const double smallBytes = static_cast<double>(fs::file_size(sample / "small.html"));
  const double perRecord = (bigBytes - smallBytes) / static_cast<double>(bigCount - smallCount);

  printf("\n== teskdb map: %lld installed waypoints, an export of %lld (fastest of %d)\n\n",
         records, bigCount, repeat);
  printf("  import (TESKAR)           %9.3f s\n", import.seconds);
  printf("  map (teskdb map)          %9.3f s   %.2fx the import\n", map.seconds,
         map.seconds / import.seconds);
  printf("  page, %6lld exported     %9.2f MB\n", bigCount, bigBytes / 1e6);
  printf("  page, %6lld exported     %9.2f MB\n", smallCount, smallBytes / 1e6);
  printf("  each further record       %9.0f bytes\n", perRecord);
  if (!firstView.empty()) {
    const std::string command =
        "/usr/bin/python3 '" + firstView + "' '" + (sample / "big.html").string() + "'";
    fflush(stdout);
    if (system(command.c_str()) != 0) printf("  (no time to the first view: see above)\n");
  }

  printf("\nGoals:\n");
  int missed = 0;
  auto goal = [&](bool holds, const char* text) {
    printf("  %-58s %s\n", text, holds ? "holds" : "MISSED");
    missed += !holds;
  };
  char text[128];
  snprintf(text, sizeof text, "page with %lld exported records under 5 MB (%.2f MB)", bigCount,
           bigBytes / 1e6);
  goal(bigBytes < 5e6, text);
  snprintf(text, sizeof text, "about 200 bytes per further record (%.0f)", perRecord);
  goal(perRecord <= 220, text);
  snprintf(text, sizeof text, "map no slower than the import (%.2fx)",
           map.seconds / import.seconds);
  goal(map.seconds <= import.seconds, text);
  printf("%d goal(s) missed\n", missed);
  if (workName.empty()) fs::remove_all(work);
  return 0;
}
