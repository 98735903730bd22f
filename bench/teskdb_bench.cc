// teskdb's figures: how long `teskdb verify` takes on a table against the import it
// checks, and whether `teskdb dump` and `teskdb make-dex` keep their memory as the
// table grows. For each size, make_sample writes an installation (airports,
// waypoints and obstructions at that many records, with an export of a tenth of each
// table); then, per table:
//   - the import: TESKAR run on the table's export in a fresh copy of the archive,
//     end to end, as pipeline_bench measures it;
//   - diff: `teskdb diff` of that export, end to end, every record's line written to
//     /dev/null; time and peak resident memory against the import's (the import
//     statement reads the archive where it lies and writes nothing);
//   - verify: `teskdb verify TABLE` on the table as written, end to end (it reads the
//     archive once with its checksums, unpacks the data file and definition, checks
//     the keys, rebuilds every index and compares them with the archive's);
//   - dump: `teskdb dump TABLE` (CSV) into a file; make-dex: that file back into an
//     export; time and peak resident memory (the kernel's count for the child);
//   - range and prefix: `teskdb dump TABLE --from A --to B` over 100 keys in the
//     middle of the table, and `--key-prefix P` with the middle key less its last
//     character, against the full dump.
// The export made must hold the table's records byte for byte (the round trip).
//
// Goals are printed, never asserted: diff no slower than the import and with no
// higher peak memory, at every size, on waypoints and airports; verify at most 2x
// the import at 1,000,000
// records; dump and make-dex with a peak memory that does not grow with the table
// (at most 1.5x from the smallest size to the largest); the range and the prefix
// each far below 1/20 of the full dump at the largest size. A command that fails or
// a round trip that differs is a fault, and exits 1.
//
//   teskdb_bench --teskdb PATH --teskar PATH --make-sample PATH [--sizes N,N,...]
//                [--tables t,...] [--repeat N] [--work DIR] [--keep] [--quick]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/support/program_run.h"

namespace fs = std::filesystem;

namespace {

using bench_support::Fastest;
using bench_support::Measured;
using bench_support::RunProgram;

struct Options {
  std::string teskdb, teskar, makeSample;
  std::vector<long long> sizes = {100000, 1000000};
  std::vector<std::string> tables = {"waypoint", "obstruct", "airport"};
  int repeat = 3;
  std::string work;
  bool keep = false;
};

uint32_t U32(const char* b) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[i]);
  return v;
}

// True when the records of the export `dex` are those of the data file `dataName` in
// the (extended) archive `archive`, byte for byte. Both are streamed: this process
// starts the measured ones, and every page it holds would count as theirs.
bool SameRecords(const fs::path& dex, const fs::path& archive, const std::string& dataName) {
  std::ifstream a(archive, std::ios::binary);
  std::ifstream d(dex, std::ios::binary);
  char header[272];
  if (!a.read(header, sizeof header)) return false;
  const uint32_t count = U32(header + 260);
  uint64_t offset = 0, size = 0;
  for (uint32_t i = 0; i < count; ++i) {
    char entry[80];
    if (!a.read(entry, sizeof entry)) return false;
    if (strncmp(entry, dataName.c_str(), 64) == 0) {
      size = U32(entry + 64);
      offset = U32(entry + 68);
    }
  }
  if (size < 56 || static_cast<uint64_t>(fs::file_size(dex)) != size - 56 + 40) return false;
  a.seekg(static_cast<std::streamoff>(offset + 56));
  d.seekg(40);
  std::vector<char> x(1 << 20), y(1 << 20);
  for (uint64_t left = size - 56; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, x.size()));
    if (!a.read(x.data(), n) || !d.read(y.data(), n) || memcmp(x.data(), y.data(), n) != 0)
      return false;
    left -= n;
  }
  return true;
}

std::vector<long long> ParseSizes(const std::string& text) {
  std::vector<long long> sizes;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) sizes.push_back(std::atoll(item.c_str()));
  return sizes;
}

std::vector<std::string> ParseList(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) items.push_back(item);
  return items;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Row {
  std::string table;
  long long size = 0;
  Measured import, diff, verify, dump, make, range, prefix;
  long long rangeRecords = 0, prefixRecords = 0;
  bool roundTrip = false;
};

// The keys of a dump's rows, in order: each row's first value (the key column).
std::vector<std::string> DumpedKeys(const fs::path& csv) {
  std::vector<std::string> keys;
  std::ifstream in(csv, std::ios::binary);
  std::string line;
  std::getline(in, line);  // the header row
  while (std::getline(in, line)) keys.push_back(line.substr(0, line.find(',')));
  return keys;
}

// The rows of a dump, its header row aside.
long long DumpedRows(const fs::path& csv) {
  std::ifstream in(csv, std::ios::binary);
  long long rows = -1;
  for (std::string line; std::getline(in, line);) ++rows;
  return std::max(0LL, rows);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--teskdb") {
      o.teskdb = value();
    } else if (a == "--teskar") {
      o.teskar = value();
    } else if (a == "--make-sample") {
      o.makeSample = value();
    } else if (a == "--sizes") {
      o.sizes = ParseSizes(value());
    } else if (a == "--tables") {
      o.tables = ParseList(value());
    } else if (a == "--repeat") {
      o.repeat = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--work") {
      o.work = value();
    } else if (a == "--keep") {
      o.keep = true;
    } else if (a == "--quick") {
      o.sizes = {10000};
      o.repeat = 1;
    } else {
      fprintf(stderr, "teskdb_bench: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (o.teskdb.empty() || o.teskar.empty() || o.makeSample.empty()) {
    fprintf(stderr, "usage: teskdb_bench --teskdb PATH --teskar PATH --make-sample PATH [...]\n");
    return 2;
  }
  for (std::string* p : {&o.teskdb, &o.teskar, &o.makeSample}) *p = fs::absolute(*p).string();
  const fs::path work =
      o.work.empty() ? fs::temp_directory_path() / ("teskdb-bench-" + std::to_string(getpid()))
                     : fs::path(o.work);
  fs::create_directories(work);

  bool faults = false;
  std::vector<Row> rows;
  for (long long size : o.sizes) {
    const fs::path sample = work / ("sample-" + std::to_string(size));
    if (!fs::exists(sample / "system" / "airport.epd")) {
      Measured made = RunProgram({o.makeSample, sample.string(), "--scale", std::to_string(size),
                                  "--tables", "waypoint,obstruct", "--export-fraction", "0.1"},
                                 work.string());
      if (!made.ok) {
        fprintf(stderr, "teskdb_bench: make_sample failed at %lld records\n", size);
        return 1;
      }
    }
    for (const std::string& table : o.tables) {
      Row row;
      row.table = table;
      row.size = size;
      const fs::path install = work / ("run-" + table);
      fs::remove_all(install);
      fs::create_directories(install / "system");
      fs::create_directories(install / "exports");
      const fs::path archive = sample / "system" / (table + ".epd");
      // The installation's mark for the other tables: a link, not a copy.
      if (table != "airport")
        fs::create_symlink(sample / "system" / "airport.epd", install / "system" / "airport.epd");
      fs::copy_file(sample / "exports" / (table + "-fraction.dex"),
                    install / "exports" / (table + "-fraction.dex"));
      fs::copy_file(o.teskar, install / "TESKAR");
      auto freshArchive = [&] {
        fs::copy_file(archive, install / "system" / (table + ".epd"),
                      fs::copy_options::overwrite_existing);
      };
      row.import = Fastest(o.repeat, freshArchive,
                           {(install / "TESKAR").string(), "exports/" + table + "-fraction.dex"},
                           install.string());
      freshArchive();
      row.diff = Fastest(
          o.repeat, [] {}, {o.teskdb, "diff", "exports/" + table + "-fraction.dex"},
          install.string());
      row.verify = Fastest(
          o.repeat, [] {}, {o.teskdb, "verify", table}, install.string());
      const fs::path csv = work / (table + ".csv");
      row.dump = Fastest(
          o.repeat, [] {}, {o.teskdb, "dump", table}, install.string(), csv.string());
      const fs::path made = work / (table + ".dex");
      row.make = Fastest(
          o.repeat, [] {}, {o.teskdb, "make-dex", table, csv.string(), "-o", made.string()},
          install.string());
      row.roundTrip = SameRecords(made, archive, "DATABASE\\" + Upper(table) + ".DBD");
      // 100 keys from the middle of the table, and the records whose key begins as
      // the middle key but for its last character.
      const std::vector<std::string> keys = DumpedKeys(csv);
      const fs::path chosen = work / (table + "-chosen.csv");
      if (keys.size() >= 100) {
        const size_t middle = keys.size() / 2 - 50;
        row.range = Fastest(
            o.repeat, [] {},
            {o.teskdb, "dump", table, "--from", keys[middle], "--to", keys[middle + 99]},
            install.string(), chosen.string());
        row.rangeRecords = DumpedRows(chosen);
        const std::string& key = keys[keys.size() / 2];
        row.prefix = Fastest(
            o.repeat, [] {},
            {o.teskdb, "dump", table, "--key-prefix", key.substr(0, key.size() - 1)},
            install.string(), chosen.string());
        row.prefixRecords = DumpedRows(chosen);
        fs::remove(chosen);
      }
      if (!row.import.ok || !row.diff.ok || !row.verify.ok || !row.dump.ok || !row.make.ok ||
          !row.roundTrip ||
          (keys.size() >= 100 && (!row.range.ok || !row.prefix.ok || row.rangeRecords != 100)))
        faults = true;
      fs::remove(csv);
      fs::remove(made);
      fs::remove_all(install);
      rows.push_back(row);
    }
  }

  printf("\n== teskdb: verify against the import, dump and make-dex (fastest of %d)\n\n", o.repeat);
  printf("%-9s %9s %9s %9s %9s %9s %9s %9s %9s %9s  %s\n", "table", "records", "import s",
         "verify s", "ver/imp", "dump s", "dump MB", "make s", "make MB", "verify MB",
         "round trip");
  for (const Row& r : rows) {
    printf("%-9s %9lld %9.3f %9.3f %8.2fx %9.3f %9.1f %9.3f %9.1f %9.1f  %s\n", r.table.c_str(),
           r.size, r.import.seconds, r.verify.seconds, r.verify.seconds / r.import.seconds,
           r.dump.seconds, r.dump.peakKb / 1024.0, r.make.seconds, r.make.peakKb / 1024.0,
           r.verify.peakKb / 1024.0,
           r.roundTrip ? "same" : (r.dump.ok && r.make.ok ? "DIFFERS" : "FAILED"));
  }

  printf("\n== teskdb: diff against the import of the same export (fastest of %d)\n\n", o.repeat);
  printf("%-9s %9s %9s %9s %9s %9s %9s %9s\n", "table", "records", "import s", "diff s", "dif/imp",
         "import MB", "diff MB", "dif/imp");
  for (const Row& r : rows) {
    printf("%-9s %9lld %9.3f %9.3f %8.2fx %9.1f %9.1f %8.2fx\n", r.table.c_str(), r.size,
           r.import.seconds, r.diff.seconds, r.diff.seconds / r.import.seconds,
           r.import.peakKb / 1024.0, r.diff.peakKb / 1024.0,
           static_cast<double>(r.diff.peakKb) / static_cast<double>(r.import.peakKb));
  }

  printf("\n== teskdb: a key range and a key prefix against the full dump (fastest of %d)\n\n",
         o.repeat);
  printf("%-9s %9s %9s %9s %9s %9s %9s %9s %9s\n", "table", "records", "dump s", "range s",
         "records", "rng/dump", "prefix s", "records", "pfx/dump");
  for (const Row& r : rows) {
    printf("%-9s %9lld %9.3f %9.4f %9lld %9.4f %9.4f %9lld %9.4f\n", r.table.c_str(), r.size,
           r.dump.seconds, r.range.seconds, r.rangeRecords, r.range.seconds / r.dump.seconds,
           r.prefix.seconds, r.prefixRecords, r.prefix.seconds / r.dump.seconds);
  }

  printf("\nGoals:\n");
  int missed = 0;
  const long long largest = *std::max_element(o.sizes.begin(), o.sizes.end());
  const long long smallest = *std::min_element(o.sizes.begin(), o.sizes.end());
  for (const std::string& table : o.tables) {
    const Row* big = nullptr;
    const Row* small = nullptr;
    for (const Row& r : rows) {
      if (r.table == table && r.size == largest) big = &r;
      if (r.table == table && r.size == smallest) small = &r;
    }
    if (big == nullptr || small == nullptr) continue;
    if (table == "waypoint" || table == "airport") {
      for (const Row& r : rows) {
        if (r.table != table) continue;
        const bool holds = r.diff.seconds <= r.import.seconds && r.diff.peakKb <= r.import.peakKb;
        printf(
            "  %-9s diff at %lld records: %.2fx the import's time, %.2fx its memory (goal "
            "1x each)  %s\n",
            table.c_str(), r.size, r.diff.seconds / r.import.seconds,
            static_cast<double>(r.diff.peakKb) / static_cast<double>(r.import.peakKb),
            holds ? "holds" : "MISSED");
        missed += !holds;
      }
    }
    for (auto [name, seconds] : {std::make_pair("range", big->range.seconds),
                                 std::make_pair("prefix", big->prefix.seconds)}) {
      const double share = seconds / big->dump.seconds;
      const bool holds = share < 1.0 / 20;
      printf("  %-9s %-6s at %lld records: %.4f of the full dump (goal below 0.05)  %s\n",
             table.c_str(), name, largest, share, holds ? "holds" : "MISSED");
      missed += !holds;
    }
    const double ratio = big->verify.seconds / big->import.seconds;
    const bool verifyHolds = ratio <= 2.0;
    printf("  %-9s verify at %lld records: %.2fx the import (goal 2x)  %s\n", table.c_str(),
           largest, ratio, verifyHolds ? "holds" : "MISSED");
    missed += !verifyHolds;
    for (auto [name, a, b] : {std::make_tuple("dump", small->dump.peakKb, big->dump.peakKb),
                              std::make_tuple("make-dex", small->make.peakKb, big->make.peakKb)}) {
      const double growth = a > 0 ? static_cast<double>(b) / a : 0;
      const bool holds = growth <= 1.5;
      printf(
          "  %-9s %-8s peak memory %lld to %lld records: %.1f MB to %.1f MB, %.2fx (goal 1.5x)  "
          "%s\n",
          table.c_str(), name, smallest, largest, a / 1024.0, b / 1024.0, growth,
          holds ? "holds" : "MISSED");
      missed += !holds;
    }
  }
  printf("%d goal(s) missed\n", missed);
  if (!o.keep && o.work.empty()) fs::remove_all(work);
  if (faults) printf("FAULT: a command failed or a round trip differs\n");
  return faults ? 1 : 0;
}
