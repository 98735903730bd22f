// How archives pack and extract. Generated tables of 8, 16 and 64 MiB are packed
// into an extended archive and extracted again. Each size prints the throughput and
// the process's peak resident memory, which must stay flat: everything streams in
// pieces. Then both checksums over the 64 MiB data area are set beside reading the
// same bytes from the page cache, one after the other in the same process. The best
// of several rounds counts. Figures only; nothing is asserted.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/checksum.h"
#include "archive/pod_archive.h"
#include "bench/support/peak_memory.h"
#include "foundation/dstring_list.h"
#include "platform/files.h"
#include "platform/process.h"

using namespace teskar;

using bench_support::PeakResident;

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kFileSize = 4 * kMiB;
constexpr int kRounds = 5;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Table-like bytes: zeros between spans of varied values.
void FillPiece(uint8_t* piece, size_t size, uint32_t* state) {
  uint32_t x = *state;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    piece[i] = (x >> 29) == 0 ? 0 : static_cast<uint8_t>(x);
  }
  *state = x;
}

bool WriteGenerated(const std::string& name, size_t size, uint32_t seed) {
  FILE* file = platform::OpenFile(name.c_str(), "wb");
  if (file == nullptr) return false;
  std::vector<uint8_t> piece(64 * 1024);
  uint32_t state = seed * 2654435761u + 1;
  bool ok = true;
  for (size_t done = 0; done < size && ok; done += piece.size()) {
    size_t n = std::min(piece.size(), size - done);
    FillPiece(piece.data(), n, &state);
    ok = platform::WriteFile(file, piece.data(), n);
  }
  return platform::CloseFile(file) && ok;
}

std::vector<std::string> TableNames(size_t total) {
  std::vector<std::string> names;
  for (size_t i = 0; i * kFileSize < total; ++i) {
    char name[32];
    snprintf(name, sizeof name, "DATABASE\\T%02zu.DBD", i);
    names.push_back(name);
  }
  return names;
}

void PackAndExtract(size_t total) {
  std::vector<std::string> files = TableNames(total);
  for (size_t i = 0; i < files.size(); ++i) {
    if (!WriteGenerated(files[i], kFileSize, static_cast<uint32_t>(i + 1))) {
      printf("cannot write %s\n", files[i].c_str());
      exit(1);
    }
  }
  DStringList names;
  for (const std::string& file : files) names.Append(new DString(file.c_str()));
  double start = Seconds();
  bool packed;
  {
    PodArchive archive;
    packed = archive.WriteEpd(".\\SYSTEM\\BENCH.EPD", "bench", &names);
  }
  double pack = Seconds() - start;
  long peakAfterPack = static_cast<long>(PeakResident() / 1024);
  for (const std::string& file : files) platform::RemoveFile(file.c_str());

  start = Seconds();
  bool extracted;
  {
    PodArchive archive(".\\SYSTEM\\BENCH.EPD");
    extracted = archive.IsMounted() && archive.ExtractAll();
  }
  double extract = Seconds() - start;
  long peakAfterExtract = static_cast<long>(PeakResident() / 1024);
  for (const std::string& file : files) platform::RemoveFile(file.c_str());

  double mib = static_cast<double>(total) / kMiB;
  printf("%5.0f MiB  pack %7.1f MiB/s%s  extract %7.1f MiB/s%s  peak RSS %6ld KiB / %6ld KiB\n",
         mib, mib / pack, packed ? "" : " (FAILED)", mib / extract, extracted ? "" : " (FAILED)",
         peakAfterPack, peakAfterExtract);
}

// Reads the file in pieces of `piece` bytes; the time spent in the reads alone.
double TimeRead(const char* path, size_t piece, std::vector<uint8_t>* buffer) {
  FILE* file = platform::OpenFile(path, "rb");
  if (file == nullptr) return -1;
  double start = Seconds();
  while (fread(buffer->data(), 1, piece, file) == piece) {
  }
  double spent = Seconds() - start;
  platform::CloseFile(file);
  return spent;
}

// Reads the file in pieces of `piece` bytes and feeds each to both checksums, as the
// writer does; the time spent in the checksums alone.
double TimeChecksums(const char* path, size_t piece, std::vector<uint8_t>* buffer,
                     uint32_t* entryValue, uint32_t* dataValue) {
  FILE* file = platform::OpenFile(path, "rb");
  if (file == nullptr) return -1;
  EntryChecksum entry;
  DataChecksum data;
  double spent = 0;
  size_t got;
  while ((got = fread(buffer->data(), 1, piece, file)) > 0) {
    double start = Seconds();
    UpdateChecksums(&entry, &data, buffer->data(), got);
    spent += Seconds() - start;
  }
  platform::CloseFile(file);
  *entryValue = entry.Value();
  *dataValue = data.Value();
  return spent;
}

void CompareChecksumsWithReading() {
  const char* path = "DATABASE\\AREA.BIN";
  if (!WriteGenerated(path, 64 * kMiB, 99)) {
    printf("cannot write %s\n", path);
    return;
  }
  std::vector<uint8_t> buffer(64 * 1024);
  double read4k = 1e9, read64k = 1e9, sums4k = 1e9, sums64k = 1e9;
  uint32_t entry = 0, data = 0;
  for (int round = 0; round < kRounds; ++round) {
    read4k = std::min(read4k, TimeRead(path, 4096, &buffer));
    read64k = std::min(read64k, TimeRead(path, 65536, &buffer));
    sums4k = std::min(sums4k, TimeChecksums(path, 4096, &buffer, &entry, &data));
    sums64k = std::min(sums64k, TimeChecksums(path, 65536, &buffer, &entry, &data));
  }
  platform::RemoveFile(path);
  printf("\n64 MiB from the page cache, best of %d rounds:\n", kRounds);
  printf("  read in 4 KiB pieces      %7.1f ms\n", read4k * 1e3);
  printf("  read in 64 KiB pieces     %7.1f ms\n", read64k * 1e3);
  printf("  both checksums, 4 KiB     %7.1f ms  (%.2fx the 4 KiB read)\n", sums4k * 1e3,
         sums4k / read4k);
  printf("  both checksums, 64 KiB    %7.1f ms  (%.2fx the 64 KiB read)\n", sums64k * 1e3,
         sums64k / read64k);
  printf("  (entry %08X, data %08X)\n", entry, data);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() /
                    ("teskar-archive-bench-" + std::to_string(static_cast<long>(Seconds() * 1e6)));
  fs::create_directories(folder / "DATABASE");
  fs::create_directories(folder / "SYSTEM");
  if (!platform::SetWorkingFolder(folder.string().c_str())) {
    printf("cannot enter %s\n", folder.string().c_str());
    return 1;
  }
  printf("Archive bench in %s (files of %zu MiB)\n", folder.string().c_str(), kFileSize / kMiB);
  for (size_t total : {8 * kMiB, 16 * kMiB, 64 * kMiB}) PackAndExtract(total);
  CompareChecksumsWithReading();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder);
  return 0;
}
