// How long the three waypoint index builds take against the plain cost of the data
// they move: reading the data file once and writing the three index files once.
// The builds run as three builder calls in a row and as the table's rebuild, which
// lays out the next indexes in parallel while it writes one. Also the peak heap a build
// holds beyond its entries (key + position per entry), and the rebuild's whole peak
// heap, per record. Figures are printed, not checked; run it on an otherwise idle
// machine.
//
//   index_bench [records ...]      (default: 10000 100000 250000 500000 1000000)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "navdb/dex_importer.h"
#include "platform/files.h"
#include "platform/memory.h"

using namespace teskar;

// Heap accounting: every operator new of the process, with its peak. Atomic: a
// rebuild allocates on two threads.
namespace {
std::atomic<size_t> heapNow{0};
std::atomic<size_t> heapPeak{0};
constexpr size_t kHeaderBytes = alignof(std::max_align_t);
}  // namespace

// Kept out of line so that no caller sees the size header as an out-of-bounds access.
#if defined(__GNUC__)
#define BENCH_OUT_OF_LINE __attribute__((noinline))
#else
#define BENCH_OUT_OF_LINE
#endif

BENCH_OUT_OF_LINE void* operator new(size_t size) {
  void* block = malloc(size + kHeaderBytes);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const size_t now = heapNow.fetch_add(size) + size;
  size_t peak = heapPeak.load();
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHeaderBytes;
}
BENCH_OUT_OF_LINE void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHeaderBytes;
  heapNow -= *static_cast<size_t*>(block);
  free(block);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

// A waypoint record as the bench lays it out: 64 bytes.
constexpr int kRecordSize = 64;
constexpr const char* kDefinition =
    "6\n"
    "wkey,0,10,C,Key\n"
    "wnam,10,26,C,Name\n"
    "wlat,36,8,F,Latitude\n"
    "wlon,44,8,F,Longitude\n"
    "wtyp,52,4,I,Type\n"
    "wreg,56,8,C,Region\n";
constexpr int kKeyWidth = 10;

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutDouble(uint8_t* p, double v) {
  uint64_t bits;
  memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

std::string Ident(std::mt19937& random, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>('A' + random() % 26);
  return s;
}

// Writes DATABASE/WAYPOINT.DBD (in key order, as data files are) and its definition.
// Names repeat (about three records per name) and positions cluster, so all three
// indexes see groups of equal keys.
int64_t WriteWaypoints(int count) {
  std::mt19937 random(12345);
  std::vector<std::string> names;
  for (int i = 0; i < count / 3 + 1; ++i) names.push_back(Ident(random, 5));
  std::vector<std::vector<uint8_t>> records(static_cast<size_t>(count),
                                            std::vector<uint8_t>(kRecordSize, 0));
  for (auto& r : records) {
    const std::string key = Ident(random, 5) + Ident(random, 2);
    memcpy(r.data(), key.data(), key.size());
    const std::string& name = names[random() % names.size()];
    memcpy(r.data() + 10, name.data(), name.size());
    // Half the waypoints crowd into a few regions, the rest spread over the globe.
    double lat, lon;
    if (random() % 2 == 0) {
      lat = 140000.0 + static_cast<double>(random() % 60000);
      lon = -350000.0 + static_cast<double>(random() % 90000);
    } else {
      lat = std::uniform_real_distribution<double>(-300000, 300000)(random);
      lon = std::uniform_real_distribution<double>(-648000, 648000)(random);
    }
    PutDouble(r.data() + 36, lat);
    PutDouble(r.data() + 44, lon);
    Put32(r.data() + 52, random() % 4);
    memcpy(r.data() + 56, "K2", 2);
  }
  std::sort(records.begin(), records.end(),
            [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
              return memcmp(a.data(), b.data(), kKeyWidth) < 0;
            });
  FILE* text = platform::OpenFile("DATABASE\\WAYPOINT.DBT", "wb");
  platform::WriteFile(text, kDefinition, strlen(kDefinition));
  platform::CloseFile(text);
  FILE* data = platform::OpenFile("DATABASE\\WAYPOINT.DBD", "wb");
  uint8_t header[56] = {};
  memcpy(header, "wayp", 4);
  Put32(header + 8, 1);
  Put32(header + 16, static_cast<uint32_t>(count));
  Put32(header + 20, kRecordSize);
  platform::WriteFile(data, header, sizeof header);
  for (const auto& r : records) platform::WriteFile(data, r.data(), r.size());
  platform::CloseFile(data);
  return 56 + int64_t{count} * kRecordSize;
}

double Millis(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// Reading the data file once and writing files of the three indexes' sizes once.
double Baseline(const std::vector<int64_t>& indexSizes) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> block(256 * 1024);
  FILE* data = platform::OpenFile("DATABASE\\WAYPOINT.DBD", "rb");
  unsigned sum = 0;
  size_t got;
  while ((got = fread(block.data(), 1, block.size(), data)) > 0) sum += block[got - 1];
  platform::CloseFile(data);
  int n = 0;
  for (int64_t size : indexSizes) {
    const std::string path = "DATABASE\\PLAIN" + std::to_string(n++) + ".DBI";
    FILE* out = platform::OpenFile(path.c_str(), "wb");
    for (int64_t left = size; left > 0; left -= static_cast<int64_t>(block.size())) {
      block[0] = static_cast<uint8_t>(sum);
      platform::WriteFile(out, block.data(),
                          static_cast<size_t>(std::min<int64_t>(left, block.size())));
    }
    platform::CloseFile(out);
  }
  const double ms = Millis(start);
  for (int i = 0; i < n; ++i)
    platform::RemoveFile(("DATABASE\\PLAIN" + std::to_string(i) + ".DBI").c_str());
  return ms;
}

struct BuildFigures {
  double ms = 0;
  int64_t entryBytes = 0;  // count x item size of the index written
  size_t peakExtra = 0;    // peak heap during the build minus entryBytes
};

int64_t EntryBytes(const char* path) {
  const int64_t size = platform::FileSize(path);
  return size >= 68 ? size - 68 : 0;
}

template <typename Build>
BuildFigures Measure(const char* indexPath, Build build) {
  platform::RemoveFile(indexPath);
  DexImporter importer;
  const size_t before = heapNow;
  heapPeak = heapNow.load();
  const auto start = std::chrono::steady_clock::now();
  build(importer);
  BuildFigures f;
  f.ms = Millis(start);
  f.entryBytes = EntryBytes(indexPath);
  const size_t peak = heapPeak - before;
  f.peakExtra =
      peak > static_cast<size_t>(f.entryBytes) ? peak - static_cast<size_t>(f.entryBytes) : 0;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  platform::RetainFreedMemory();  // as the programs set it
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(atoi(argv[i]));
  if (counts.empty()) counts = {10000, 100000, 250000, 500000, 1000000};

  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / ("teskar-index-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(folder / "DATABASE");
  const fs::path previous = fs::current_path();
  fs::current_path(folder);

  printf(
      "Waypoint index builds (WAYPOINT.DBI grid, WPTNAME.DBI name, WAYKEY.DBI key), %d-byte "
      "records.\n",
      kRecordSize);
  printf(
      "baseline = read the data file once + write the three index files once; best of 3 runs.\n"
      "build = the three builders called one after the other; rebuild = the table's rebuild\n"
      "(the next indexes laid out on other threads while one is written). peak extra: the\n"
      "most heap one build holds beyond its entries; rebuild peak: all the heap the rebuild\n"
      "holds at once, entries included.\n\n");
  printf("%9s %8s %11s %9s %6s %9s %6s %8s %8s %8s %16s %12s\n", "records", "data MB",
         "baseline ms", "build ms", "ratio", "rebuild ms", "ratio", "grid ms", "name ms", "key ms",
         "peak extra B/rec", "rebuild B/rec");
  for (int count : counts) {
    const int64_t dataBytes = WriteWaypoints(count);
    BuildFigures best[3];
    double bestBuild = 1e300;
    double bestBase = 1e300;
    double bestRebuild = 1e300;
    size_t rebuildPeak = 0;
    for (int round = 0; round < 3; ++round) {
      // The three as the import's rebuild makes them: the next index laid out on a
      // other threads while one is written, where the machine has the processors.
      {
        DexImporter importer;
        const size_t before = heapNow;
        heapPeak = heapNow.load();
        const auto start = std::chrono::steady_clock::now();
        importer.RebuildWaypointIndexes();
        const double ms = Millis(start);
        if (ms < bestRebuild) {
          bestRebuild = ms;
          rebuildPeak = heapPeak - before;
        }
      }
      BuildFigures f[3] = {
          Measure("DATABASE\\WAYPOINT.DBI",
                  [](DexImporter& d) {
                    d.BuildGridIndex("DATABASE\\WAYPOINT.DBD", "DATABASE\\WAYPOINT.DBI", "wlat",
                                     "wlon");
                  }),
          Measure("DATABASE\\WPTNAME.DBI",
                  [](DexImporter& d) {
                    d.BuildFieldIndex("DATABASE\\WAYPOINT.DBD", "DATABASE\\WPTNAME.DBI", "wnam");
                  }),
          Measure("DATABASE\\WAYKEY.DBI",
                  [](DexImporter& d) {
                    d.BuildFieldIndex("DATABASE\\WAYPOINT.DBD", "DATABASE\\WAYKEY.DBI", "wkey");
                  }),
      };
      const double total = f[0].ms + f[1].ms + f[2].ms;
      if (total < bestBuild) {
        bestBuild = total;
        for (int i = 0; i < 3; ++i) best[i] = f[i];
      }
      bestBase = std::min(
          bestBase, Baseline({f[0].entryBytes + 68, f[1].entryBytes + 68, f[2].entryBytes + 68}));
    }
    size_t extra = 0;
    for (const BuildFigures& f : best) extra = std::max(extra, f.peakExtra);
    printf("%9d %8.1f %11.1f %9.1f %6.2f %9.1f %6.2f %8.1f %8.1f %8.1f %16.1f %12.1f\n", count,
           static_cast<double>(dataBytes) / 1e6, bestBase, bestBuild, bestBuild / bestBase,
           bestRebuild, bestRebuild / bestBase, best[0].ms, best[1].ms, best[2].ms,
           static_cast<double>(extra) / count, static_cast<double>(rebuildPeak) / count);
    fflush(stdout);
  }
  fs::current_path(previous);
  fs::remove_all(folder);
  return 0;
}
