// While one index is written, the next ones (up to two) may be read and laid out on
// threads of their own; every file operation and every report stays on the calling
// thread, in catalogue order, so the files and the texts are those of building one
// index after the other.
//
// The deletions name the files in lower case and the builds in upper case; paths
// match without regard to case, so both name the same file.

#include "navdb/table_rebuild.h"

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

#include "foundation/report.h"
#include "foundation/safe_point.h"
#include "navdb/dex_importer.h"
#include "navdb/pending_build.h"
#include "platform/files.h"

namespace {

// In parallel only where the table is large enough to gain from it: each build in
// flight holds pieces and arrays of its own, which would outweigh a small table.
std::atomic<int64_t> parallelBytes{int64_t{16} << 20};

// Builds in flight at once: the one being written and, one per further processor,
// the next ones, each read and laid out on a thread of its own. Each holds its
// entries and layout (some 40 to 100 bytes per record), so no more than three.
size_t BuildsInFlight() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors >= 3 ? 3 : processors == 2 ? 2 : 1;
}

// The name the table's deletions give an index file: its path in lower case.
std::string LowerCased(const char* path) {
  std::string lower(path);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

void RebuildTableIndexes(const TableKind& table, DexImporter* importer) {
  const int count = table.indexCount;
  // A stale index that stays on disk would be extended by its build, not replaced.
  for (int k = 0; k < count; ++k) {
    const std::string path = LowerCased(table.indexes[k].path);
    if (!platform::RemoveFile(path.c_str()) && platform::FileSize(path.c_str()) >= 0) {
      importer->NoteWriteFailure();
    }
  }
  const char* data = table.dataFile;
  const int inFlight =
      platform::FileSize(data) >= parallelBytes.load() ? static_cast<int>(BuildsInFlight()) : 1;
  // Each build is prepared and finished in catalogue order on this thread, which so
  // does every file operation and every report; only reading the records and laying
  // out the entries of the next builds run beside it.
  PendingBuild builds[kMostIndexFiles];
  std::thread threads[kMostIndexFiles];
  int prepared = 0;
  for (int k = 0; k < count; ++k) {
    if (AtSafePoint()) {
      // Interrupted: the builds still to come are dropped unwritten, which the
      // caller learns as a failed write.
      importer->NoteWriteFailure();
      for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
      }
      return;
    }
    for (; prepared < count && prepared < k + inFlight; ++prepared) {
      const IndexFile& file = table.indexes[prepared];
      importer->NoteRebuiltIndexFile(file.path);
      builds[prepared] =
          importer->PrepareBuild(file.kind, data, file.path, file.field, file.secondField);
      if (prepared > k && builds[prepared].HasWork()) {
        try {
          threads[prepared] = std::thread(&PendingBuild::Compute, &builds[prepared]);
        } catch (const std::system_error&) {
          // No thread to be had: this build is computed in turn, as the first one is.
        }
      }
    }
    ReportStep(table.indexes[k].message);
    if (threads[k].joinable()) threads[k].join();
    builds[k].Compute();  // unless its thread did
    if (!builds[k].Finish()) importer->NoteWriteFailure();
  }
}

void SetParallelRebuildBytes(int64_t bytes) { parallelBytes.store(bytes); }
