// How the export import scales. A sorted table of 120-byte records is given an
// export of a fifth as many records, half of them new keys and half replacing stored
// ones, in no particular order. The import's time is set beside the time of copying
// the table's data file once, measured in the same run on the same file. Each row
// runs in a process of its own, whose peak resident memory (writing the bench files
// in pieces included) is set beside the data file's size. A last line shows a table
// that is not strictly sorted, which the import handles by replaying every binary
// search. Figures only; nothing is asserted.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/peak_memory.h"
#include "navdb/db_file_header.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "platform/files.h"
#include "platform/process.h"

using namespace teskar;

using bench_support::PeakResident;

namespace {

constexpr int32_t kRecordSize = 120;
constexpr size_t kPiece = 64 * 1024;

void Key(uint8_t* record, int64_t number) {
  char text[24];
  snprintf(text, sizeof text, "K%010lld", static_cast<long long>(number));
  memcpy(record, text, 12);  // 11 characters and the terminator
}

void Fill(uint8_t* record, int64_t number, uint32_t salt) {
  for (int i = 12; i < kRecordSize; ++i) record[i] = static_cast<uint8_t>(number * 31 + i + salt);
  Key(record, number);
}

// The table holds keys 0, 2, 4, ...; `unsorted` swaps two records far apart.
bool WriteTable(const char* path, int64_t n, bool unsorted) {
  FILE* f = platform::OpenFile(path, "wb");
  if (f == nullptr) return false;
  DbFileHeader header;
  memcpy(header.magic.text, "bnch", 4);
  header.version = 1;
  header.count = static_cast<int32_t>(n);
  header.itemSize = kRecordSize;
  uint8_t bytes[kDbFileHeaderSize];
  header.Encode(bytes);
  bool ok = platform::WriteFile(f, bytes, sizeof bytes);
  std::vector<uint8_t> piece;
  std::vector<uint8_t> record(kRecordSize);
  for (int64_t i = 0; ok && i < n; ++i) {
    int64_t number = i;
    if (unsorted && i == n / 3) number = 2 * n / 3;
    if (unsorted && i == 2 * n / 3) number = n / 3;
    Fill(record.data(), 2 * number, 0);
    piece.insert(piece.end(), record.begin(), record.end());
    if (piece.size() >= kPiece || i == n - 1) {
      ok = platform::WriteFile(f, piece.data(), piece.size());
      piece.clear();
    }
  }
  return platform::CloseFile(f) && ok;
}

bool WriteExport(const char* path, int64_t n, int64_t k) {
  std::mt19937_64 rng(static_cast<uint64_t>(n));
  std::vector<int64_t> numbers;
  for (int64_t i = 0; i < k; ++i) {
    int64_t base = static_cast<int64_t>(rng() % static_cast<uint64_t>(n));
    numbers.push_back(i % 2 == 0 ? 2 * base : 2 * base + 1);  // stored, then new
  }
  FILE* f = platform::OpenFile(path, "wb");
  if (f == nullptr) return false;
  ExportHeader header;
  strcpy(header.tableName, "AIRPORT.DBD");
  header.recordSize = kRecordSize;
  header.recordCount = static_cast<int32_t>(k);
  uint8_t bytes[kExportHeaderSize];
  header.Encode(bytes);
  bool ok = platform::WriteFile(f, bytes, sizeof bytes);
  std::vector<uint8_t> record(kRecordSize);
  for (int64_t number : numbers) {
    Fill(record.data(), number, 7);
    ok = ok && platform::WriteFile(f, record.data(), record.size());
  }
  return platform::CloseFile(f) && ok;
}

// Copies the data file the way any careful copy does: in pieces, then to disk.
bool CopyFile(const char* from, const char* to) {
  FILE* in = platform::OpenFile(from, "rb");
  FILE* out = platform::OpenFile(to, "wb");
  bool ok = in != nullptr && out != nullptr;
  std::vector<uint8_t> piece(kPiece);
  while (ok) {
    size_t got = fread(piece.data(), 1, piece.size(), in);
    if (got == 0) break;
    ok = platform::WriteFile(out, piece.data(), got);
  }
  ok = ok && platform::FlushFile(out);
  if (out != nullptr) ok = platform::CloseFile(out) && ok;
  if (in != nullptr) platform::CloseFile(in);
  return ok;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Figures {
  double import = 0;
  double copy = 0;
  int result = 0;
};

// Best of three runs, each on freshly written files.
Figures Measure(int64_t n, int64_t k, bool unsorted) {
  Figures best;
  best.import = best.copy = 1e9;
  for (int run = 0; run < 3; ++run) {
    if (!WriteTable("database\\AIRPORT.DBD", n, unsorted) || !WriteExport("bench.dex", n, k)) {
      fprintf(stderr, "cannot write the bench files\n");
      return best;
    }
    CopyFile("database\\AIRPORT.DBD", "warm.DBD");  // both measurements start warm
    auto start = std::chrono::steady_clock::now();
    CopyFile("database\\AIRPORT.DBD", "copy.DBD");
    best.copy = std::min(best.copy, Seconds(start));
    platform::RemoveFile("copy.DBD");
    platform::RemoveFile("warm.DBD");

    DexImporter importer;
    start = std::chrono::steady_clock::now();
    int result = importer.ImportDex("bench.dex");
    double took = Seconds(start);
    if (took < best.import) {
      best.import = took;
      best.result = result;
    }
  }
  return best;
}

// One row, in a process of its own so that its high-water mark is this row's.
int MeasureRow(int64_t n, bool unsorted) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("teskar-import-bench-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder / "database");
  if (!platform::SetWorkingFolder(folder.string().c_str())) return 1;
  std::ofstream("database/AIRPORT.DBT") << "2\nakey,0,12,C,Key\narst,12,108,C,Rest\n";
  int64_t k = n / 5;
  Figures f = Measure(n, k, unsorted);
  double file = static_cast<double>(kDbFileHeaderSize + n * kRecordSize);
  int64_t peak = PeakResident();
  printf("%10lld %9lld %10.4f %10.4f %7.2f %12.0f %12lld %7.2f%s%s\n", static_cast<long long>(n),
         static_cast<long long>(k), f.import, f.copy, f.import / f.copy, file,
         static_cast<long long>(peak), static_cast<double>(peak) / file,
         unsorted ? "  not strictly sorted: searches replayed" : "",
         f.result == 0 ? "  IMPORT FAILED" : "");
  fflush(stdout);
  platform::SetWorkingFolder(std::filesystem::temp_directory_path().string().c_str());
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return MeasureRow(std::atoll(argv[1]), std::atoi(argv[2]) != 0);
  printf("Export import: %d-byte records, sorted table, export of n/5 records (half new keys)\n",
         kRecordSize);
  printf("Times are the best of three; peak is the whole process's high-water mark.\n");
  printf("%10s %9s %10s %10s %7s %12s %12s %7s\n", "records", "export", "import s", "copy s",
         "ratio", "file bytes", "peak bytes", "peak/f");
  fflush(stdout);
  struct Row {
    long long n;
    int unsorted;
  } rows[] = {{10000, 0}, {50000, 0}, {100000, 0}, {250000, 0}, {1000000, 0}, {250000, 1}};
  for (const Row& row : rows) {
    std::string command = std::string("\"") + argv[0] + "\" " + std::to_string(row.n) + " " +
                          std::to_string(row.unsorted);
    if (std::system(command.c_str()) != 0) printf("%10lld  (row failed)\n", row.n);
  }
  return 0;
}
