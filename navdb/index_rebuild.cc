// The per-table index rebuilds: delete every index file of the table, then build
// each one again from the table's data file, announcing each build with one
// ReportStep line. Nothing stops a rebuild: a file that cannot be deleted is passed
// over, a build that finds nothing to do returns and the next one runs.
//
// The deletions name the files in lower case and the builds in upper case; paths
// match without regard to case, so both name the same file. The obstruction table's
// only index is OBSTGLOB.DBI, announced as "Rebuilding OBSTRUCT.DBI index...".

#include <cstddef>

#include "foundation/report.h"
#include "navdb/change_flags.h"
#include "navdb/dex_importer.h"
#include "navdb/table_kind.h"
#include "platform/files.h"

namespace {

enum class Builder { kField, kPair, kGrid, kVor, kNdb, kFallback, kTypedGrid };

struct IndexJob {
  const char* message;
  Builder builder;
  const char* indexPath;
  const char* tag;        // the key field, or the latitude of a grid index
  const char* secondTag;  // the second pair field, the fallback field or the longitude
};

template <size_t D, size_t J>
void Rebuild(DexImporter* importer, int flag, const char* const (&deletions)[D],
             const IndexJob (&jobs)[J]) {
  // A stale index that stays on disk would be extended by its build, not replaced.
  for (const char* path : deletions) {
    if (!platform::RemoveFile(path) && platform::FileSize(path) >= 0) importer->NoteWriteFailure();
  }
  const char* data = TableKindByFlag(flag)->dataFile;
  for (const IndexJob& job : jobs) {
    ReportStep(job.message);
    importer->NoteRebuiltIndexFile(job.indexPath);
    switch (job.builder) {
      case Builder::kField:
        importer->BuildFieldIndex(data, job.indexPath, job.tag);
        break;
      case Builder::kPair:
        importer->BuildPairIndex(data, job.indexPath, job.tag, job.secondTag);
        break;
      case Builder::kGrid:
        importer->BuildGridIndex(data, job.indexPath, job.tag, job.secondTag);
        break;
      case Builder::kVor:
        importer->BuildVorFieldIndex(data, job.indexPath, job.tag);
        break;
      case Builder::kNdb:
        importer->BuildNdbFieldIndex(data, job.indexPath, job.tag);
        break;
      case Builder::kFallback:
        importer->BuildFallbackFieldIndex(data, job.indexPath, job.tag, job.secondTag);
        break;
      case Builder::kTypedGrid:
        importer->BuildTypedGridIndex(data, job.indexPath, job.tag, job.secondTag);
        break;
    }
  }
}

}  // namespace

void DexImporter::RebuildAirportIndexes() {
  static const char* const kDeletions[] = {
      "database\\airport.dbi",  "database\\aprtstat.dbi", "database\\aprtglob.dbi",
      "database\\aprtfaa.dbi",  "database\\aprticao.dbi", "database\\aprtctry.dbi",
      "database\\aprtname.dbi",
  };
  static const IndexJob kJobs[] = {
      {"Rebuilding AIRPORT.DBI index...", Builder::kField, "DATABASE\\AIRPORT.DBI", "akey", ""},
      {"Rebuilding APRTSTAT.DBI index...", Builder::kPair, "DATABASE\\APRTSTAT.DBI", "actr",
       "asta"},
      {"Rebuilding APRTGLOB.DBI index...", Builder::kGrid, "DATABASE\\APRTGLOB.DBI", "alat",
       "alon"},
      {"Rebuilding APRTFAA.DBI index...", Builder::kField, "DATABASE\\APRTFAA.DBI", "afaa", ""},
      {"Rebuilding APRTICAO.DBI index...", Builder::kFallback, "DATABASE\\APRTICAO.DBI", "aica",
       "afaa"},
      {"Rebuilding APRTCTRY.DBI index...", Builder::kField, "DATABASE\\APRTCTRY.DBI", "actr", ""},
      {"Rebuilding APRTNAME.DBI index...", Builder::kField, "DATABASE\\APRTNAME.DBI", "anam", ""},
  };
  Rebuild(this, TableAirport, kDeletions, kJobs);
}

void DexImporter::RebuildRunwayIndexes() {
  static const char* const kDeletions[] = {"database\\runway.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding RUNWAY.DBI index...", Builder::kField, "DATABASE\\RUNWAY.DBI", "rapt", ""},
  };
  Rebuild(this, TableRunway, kDeletions, kJobs);
}

void DexImporter::RebuildIlsIndexes() {
  static const char* const kDeletions[] = {"database\\ils.dbi", "database\\ilsglob.dbi",
                                           "database\\ilslocal.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding ILS.DBI index...", Builder::kPair, "DATABASE\\ILS.DBI", "iapt", "irwy"},
      {"Rebuilding ILSGLOB.DBI index...", Builder::kGrid, "DATABASE\\ILSGLOB.DBI", "ilat", "ilon"},
      {"Rebuilding ILSLOCAL.DBI index...", Builder::kTypedGrid, "DATABASE\\ILSLOCAL.DBI", "ilat",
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
      {"Rebuilding NAVAID.DBI index...", Builder::kGrid, "DATABASE\\NAVAID.DBI", "nlat", "nlon"},
      {"Rebuilding NAVVORID.DBI index...", Builder::kVor, "DATABASE\\NAVVORID.DBI", "naid", ""},
      {"Rebuilding NAVNDBID.DBI index...", Builder::kNdb, "DATABASE\\NAVNDBID.DBI", "naid", ""},
      {"Rebuilding NAVVORNM.DBI index...", Builder::kVor, "DATABASE\\NAVVORNM.DBI", "nnam", ""},
      {"Rebuilding NAVNDBNM.DBI index...", Builder::kNdb, "DATABASE\\NAVNDBNM.DBI", "nnam", ""},
  };
  Rebuild(this, TableNavaid, kDeletions, kJobs);
}

void DexImporter::RebuildCommIndexes() {
  static const char* const kDeletions[] = {"database\\comm.dbi", "database\\commglob.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding COMM.DBI index...", Builder::kField, "DATABASE\\COMM.DBI", "capt", ""},
      {"Rebuilding COMMGLOB.DBI index...", Builder::kGrid, "DATABASE\\COMMGLOB.DBI", "clat",
       "clon"},
  };
  Rebuild(this, TableComm, kDeletions, kJobs);
}

void DexImporter::RebuildWaypointIndexes() {
  static const char* const kDeletions[] = {"database\\waypoint.dbi", "database\\wptname.dbi",
                                           "database\\waykey.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding WAYPOINT.DBI index...", Builder::kGrid, "DATABASE\\WAYPOINT.DBI", "wlat",
       "wlon"},
      {"Rebuilding WPTNAME.DBI index...", Builder::kField, "DATABASE\\WPTNAME.DBI", "wnam", ""},
      {"Rebuilding WAYKEY.DBI index...", Builder::kField, "DATABASE\\WAYKEY.DBI", "wkey", ""},
  };
  Rebuild(this, TableWaypoint, kDeletions, kJobs);
}

void DexImporter::RebuildObstructIndexes() {
  static const char* const kDeletions[] = {"database\\obstglob.dbi"};
  static const IndexJob kJobs[] = {
      {"Rebuilding OBSTRUCT.DBI index...", Builder::kGrid, "DATABASE\\OBSTGLOB.DBI", "olat",
       "olon"},
  };
  Rebuild(this, TableObstruct, kDeletions, kJobs);
}
