// The per-table index rebuilds: delete every index file of the table, then build
// each one again from the table's data file, announcing each build with one
// ReportStep line. Nothing stops a rebuild: a file that cannot be deleted is passed
// over, a build that finds nothing to do returns and the next one runs.
//
// While one index is written, the next ones (up to two) may be read and laid out on
// threads of their own; every file operation and every report stays on the calling
// thread, in job order, so the files and the texts are those of building one index
// after the other.
//
// The deletions name the files in lower case and the builds in upper case; paths
// match without regard to case, so both name the same file. The obstruction table's
// only index is OBSTGLOB.DBI, announced as "Rebuilding OBSTRUCT.DBI index...".

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>

#include "foundation/report.h"
#include "foundation/safe_point.h"
#include "navdb/change_flags.h"
#include "navdb/dex_importer.h"
#include "navdb/pending_build.h"
#include "navdb/table_kind.h"
#include "platform/files.h"

namespace {

struct IndexJob {
  const char* message;
  IndexKind kind;
  const char* indexPath;
  const char* tag;        // the key field, or the latitude of a grid index
  const char* secondTag;  // the second pair field, the fallback field or the longitude
};

// Side by side only where the table is large enough to gain from it: each build in
// flight holds pieces and arrays of its own, which would outweigh a small table.
std::atomic<int64_t> sideBySideBytes{int64_t{16} << 20};

// Builds in flight at once: the one being written and, one per further processor,
// the next ones, each read and laid out on a thread of its own. Each holds its
// entries and layout (some 40 to 100 bytes per record), so no more than three.
size_t BuildsInFlight() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors >= 3 ? 3 : processors == 2 ? 2 : 1;
}

template <size_t D, size_t J>
void Rebuild(DexImporter* importer, int flag, const char* const (&deletions)[D],
             const IndexJob (&jobs)[J]) {
  // A stale index that stays on disk would be extended by its build, not replaced.
  for (const char* path : deletions) {
    if (!platform::RemoveFile(path) && platform::FileSize(path) >= 0) importer->NoteWriteFailure();
  }
  const char* data = TableKindByFlag(flag)->dataFile;
  const size_t inFlight = platform::FileSize(data) >= sideBySideBytes.load() ? BuildsInFlight() : 1;
  // Each build is prepared and finished in job order on this thread, which so does
  // every file operation and every report; only reading the records and laying out
  // the entries of the next builds run beside it.
  PendingBuild builds[J];
  std::thread threads[J];
  size_t prepared = 0;
  for (size_t k = 0; k < J; ++k) {
    if (AtSafePoint()) {
      // Interrupted: the builds still to come are dropped unwritten, which the
      // caller learns as a failed write.
      importer->NoteWriteFailure();
      for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
      }
      return;
    }
    for (; prepared < J && prepared < k + inFlight; ++prepared) {
      const IndexJob& job = jobs[prepared];
      importer->NoteRebuiltIndexFile(job.indexPath);
      builds[prepared] =
          importer->PrepareBuild(job.kind, data, job.indexPath, job.tag, job.secondTag);
      if (prepared > k && builds[prepared].HasWork()) {
        try {
          threads[prepared] = std::thread(&PendingBuild::Compute, &builds[prepared]);
        } catch (const std::system_error&) {
          // No thread to be had: this build is computed in turn, as the first one is.
        }
      }
    }
    ReportStep(jobs[k].message);
    if (threads[k].joinable()) threads[k].join();
    builds[k].Compute();  // unless its thread did
    if (!builds[k].Finish()) importer->NoteWriteFailure();
  }
}

}  // namespace

void SetSideBySideRebuildBytes(int64_t bytes) { sideBySideBytes.store(bytes); }

void DexImporter::RebuildAirportIndexes() {
  static const char* const kDeletions[] = {
      "database\\airport.dbi",  "database\\aprtstat.dbi", "database\\aprtglob.dbi",
      "database\\aprtfaa.dbi",  "database\\aprticao.dbi", "database\\aprtctry.dbi",
      "database\\aprtname.dbi",
  };
  static const IndexJob kJobs[] = {
      {"Rebuilding AIRPORT.DBI index...", IndexKind::kField, "DATABASE\\AIRPORT.DBI", "akey", ""},
      {"Rebuilding APRTSTAT.DBI index...", IndexKind::kPair, "DATABASE\\APRTSTAT.DBI", "actr",
       "asta"},
      {"Rebuilding APRTGLOB.DBI index...", IndexKind::kGrid, "DATABASE\\APRTGLOB.DBI", "alat",
       "alon"},
      {"Rebuilding APRTFAA.DBI index...", IndexKind::kField, "DATABASE\\APRTFAA.DBI", "afaa", ""},
      {"Rebuilding APRTICAO.DBI index...", IndexKind::kFallback, "DATABASE\\APRTICAO.DBI", "aica",
       "afaa"},
      {"Rebuilding APRTCTRY.DBI index...", IndexKind::kField, "DATABASE\\APRTCTRY.DBI", "actr", ""},
      {"Rebuilding APRTNAME.DBI index...", IndexKind::kField, "DATABASE\\APRTNAME.DBI", "anam", ""},
  };
  Rebuild(this, TableAirport, kDeletions, kJobs);
}

void DexImporter::RebuildRunwayIndexes() {
  static const char* const kDeletions[] = {"database\\runway.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding RUNWAY.DBI index...", IndexKind::kField, "DATABASE\\RUNWAY.DBI", "rapt", ""},
  };
  Rebuild(this, TableRunway, kDeletions, kJobs);
}

void DexImporter::RebuildIlsIndexes() {
  static const char* const kDeletions[] = {"database\\ils.dbi", "database\\ilsglob.dbi",
                                           "database\\ilslocal.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding ILS.DBI index...", IndexKind::kPair, "DATABASE\\ILS.DBI", "iapt", "irwy"},
      {"Rebuilding ILSGLOB.DBI index...", IndexKind::kGrid, "DATABASE\\ILSGLOB.DBI", "ilat",
       "ilon"},
      {"Rebuilding ILSLOCAL.DBI index...", IndexKind::kTypedGrid, "DATABASE\\ILSLOCAL.DBI", "ilat",
       "ilon"},
  };
  Rebuild(this, TableIls, kDeletions, kJobs);
}

void DexImporter::RebuildNavaidIndexes() {
  static const char* const kDeletions[] = {
      "database\\navaid.dbi",   "database\\navvorid.dbi", "database\\navndbid.dbi",
      "database\\navvornm.dbi", "database\\navndbnm.dbi",
  };
  static const IndexJob kJobs[] = {
      {"Rebuilding NAVAID.DBI index...", IndexKind::kGrid, "DATABASE\\NAVAID.DBI", "nlat", "nlon"},
      {"Rebuilding NAVVORID.DBI index...", IndexKind::kVor, "DATABASE\\NAVVORID.DBI", "naid", ""},
      {"Rebuilding NAVNDBID.DBI index...", IndexKind::kNdb, "DATABASE\\NAVNDBID.DBI", "naid", ""},
      {"Rebuilding NAVVORNM.DBI index...", IndexKind::kVor, "DATABASE\\NAVVORNM.DBI", "nnam", ""},
      {"Rebuilding NAVNDBNM.DBI index...", IndexKind::kNdb, "DATABASE\\NAVNDBNM.DBI", "nnam", ""},
  };
  Rebuild(this, TableNavaid, kDeletions, kJobs);
}

void DexImporter::RebuildCommIndexes() {
  static const char* const kDeletions[] = {"database\\comm.dbi", "database\\commglob.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding COMM.DBI index...", IndexKind::kField, "DATABASE\\COMM.DBI", "capt", ""},
      {"Rebuilding COMMGLOB.DBI index...", IndexKind::kGrid, "DATABASE\\COMMGLOB.DBI", "clat",
       "clon"},
  };
  Rebuild(this, TableComm, kDeletions, kJobs);
}

void DexImporter::RebuildWaypointIndexes() {
  static const char* const kDeletions[] = {"database\\waypoint.dbi", "database\\wptname.dbi",
                                           "database\\waykey.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding WAYPOINT.DBI index...", IndexKind::kGrid, "DATABASE\\WAYPOINT.DBI", "wlat",
       "wlon"},
      {"Rebuilding WPTNAME.DBI index...", IndexKind::kField, "DATABASE\\WPTNAME.DBI", "wnam", ""},
      {"Rebuilding WAYKEY.DBI index...", IndexKind::kField, "DATABASE\\WAYKEY.DBI", "wkey", ""},
  };
  Rebuild(this, TableWaypoint, kDeletions, kJobs);
}

void DexImporter::RebuildObstructIndexes() {
  static const char* const kDeletions[] = {"database\\obstglob.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding OBSTRUCT.DBI index...", IndexKind::kGrid, "DATABASE\\OBSTGLOB.DBI", "olat",
       "olon"},
  };
  Rebuild(this, TableObstruct, kDeletions, kJobs);
}
