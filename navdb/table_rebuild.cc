// While one index is written, the next ones (up to two) may be read and laid out on
// pool threads (foundation/ordered_pipeline.h). Every file operation and every
// report stays on the calling thread, in catalogue order. So the files and the texts
// are those of building one index after the other.
//
// The deletions name the files in lower case and the builds in upper case; paths
// match without regard to case, so both name the same file.

#include "navdb/table_rebuild.h"

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/ordered_pipeline.h"
#include "foundation/safe_point.h"
#include "navdb/dex_importer.h"
#include "navdb/pending_build.h"
#include "navdb/record_pieces.h"
#include "platform/files.h"
#include "platform/thread_budget.h"

namespace teskar {

namespace {

// The name the table's deletions give an index file: its path in lower case.
std::string LowerCased(const char* path) {
  std::string lower(path);
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

namespace {

std::atomic<bool> sharedReadsForTests{false};

// The builds of `table` through the ordered pipeline, each prepared by `prepare`;
// `dataSize` decides how many are in hand.
void RunBuilds(const TableKind& table, DexImporter* importer, int64_t dataSize,
               const std::function<PendingBuild(const IndexFile&)>& prepare) {
  const size_t count = static_cast<size_t>(table.indexCount);
  // Builds in hand hold their entries and layouts: only a large table gains.
  const size_t inHand = platform::ThreadsFor(platform::ParallelWork::kIndexBuilds, dataSize);
  // Interrupted: the builds still to come are dropped unwritten, which the caller
  // learns as a failed write.
  auto interrupted = [importer] {
    if (!AtSafePoint()) return false;
    importer->NoteWriteFailure();
    return true;
  };
  if (interrupted()) return;
  PendingBuild builds[kMostIndexFiles];
  // The builds in hand from the start read the data file together where each would
  // read it on one thread: each piece is copied once for all of them.
  SharedRecordReading sharedReading;
  const bool together = sharedReadsForTests.load() ||
                        platform::ThreadsFor(platform::ParallelWork::kRecordReading) == 1;
  const size_t readTogether = inHand > 1 && together ? inHand : 0;
  PipelineSteps steps;
  steps.prepare = [&](size_t k) {
    const IndexFile& file = table.indexes[k];
    importer->NoteRebuiltIndexFile(file.path);
    builds[k] = prepare(file);
    if (k < readTogether) builds[k].ReadWith(&sharedReading);
    // The last build runs with no other beside it: it has the processors of the
    // builds in hand to itself.
    if (inHand > 1 && k + 1 == count && k >= readTogether) builds[k].ReadOnThreads(inHand);
  };
  steps.produce = [&](size_t k) { builds[k].Compute(); };
  steps.announce = [&](size_t k) { importer->reporter()->ReportStep(table.indexes[k].message); };
  steps.consume = [&](size_t k) {
    if (!builds[k].Finish(importer->reporter())) importer->NoteWriteFailure();
    return k + 1 == count || !interrupted();
  };
  RunInOrder(&platform::TheThreadPool(), count, inHand, steps);
}

}  // namespace

void ShareRecordReadsForTests(bool share) { sharedReadsForTests.store(share); }

void RebuildTableIndexes(const TableKind& table, DexImporter* importer) {
  const size_t count = static_cast<size_t>(table.indexCount);
  // A stale index that stays on disk would be extended by its build, not replaced.
  for (size_t k = 0; k < count; ++k) {
    const std::string path = LowerCased(table.indexes[k].path);
    if (!platform::RemoveFile(path.c_str()) && platform::FileSize(path.c_str()) >= 0) {
      importer->NoteWriteFailure();
    }
  }
  const char* data = table.dataFile;
  RunBuilds(table, importer, platform::FileSize(data), [&](const IndexFile& file) {
    return importer->PrepareBuild(file.kind, data, file.path, file.field, file.secondField);
  });
}

void RebuildTableIndexesInto(const TableKind& table, DexImporter* importer, const TableBytes& data,
                             const DbDefinition& definitionForIndex, IndexOutput* output) {
  RunBuilds(table, importer, data.Size(), [&](const IndexFile& file) {
    return importer->PrepareBuildOnBytes(file.kind, data, definitionForIndex, file.path, file.field,
                                         file.secondField, output);
  });
}

}  // namespace teskar
