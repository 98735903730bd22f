// The working object of one table: the export import, the index builders and the
// per-table index rebuilds all operate on it. It carries the scratch state of the
// table being read: a copy of the data file's header, its definition, the open data
// file and one record buffer. Every operation releases what it opened before it
// returns; the destructor closes a data file only if one is still held.
//
// The object keeps the names its callers use; the work itself lives in the files
// named after it: the export import in export_import.h, the builds in
// pending_build.h and index_builders.h, the rebuilds in table_rebuild.h, driven by
// the catalogue in table_kind.h.

#ifndef NAVDB_DEX_IMPORTER_H_
#define NAVDB_DEX_IMPORTER_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/report.h"
#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/pending_build.h"
#include "platform/file_handle.h"

namespace teskar {

class DexImporter {
 public:
  DexImporter();
  ~DexImporter();
  DexImporter(const DexImporter&) = delete;
  DexImporter& operator=(const DexImporter&) = delete;

  // Applies the export file at `path` to the table it names: each record replaces
  // the stored record with the same key or is inserted in key order. Returns the
  // ChangeFlags bit of the table (0..255), or 0 when nothing could be imported.
  // The data file ends up exactly as DbTable's one-record-at-a-time procedure would
  // leave it, but is read once and written once (or not at all when no record
  // changes). Returns 0, with nothing touched, when:
  //  - the export or its 40-byte header cannot be read;
  //  - the name is not a plain file name;
  //  - the data file or its definition cannot be opened;
  //  - the key field reaches outside the record;
  //  - the new data file cannot be written.
  // Records of another size than the table's change nothing.
  int ImportDex(const char* path);

  // Whether tables are durable (the default). ImportDex then writes the new data file
  // beside the old one, forces it to the disk and puts it in the old one's place, so
  // a failure or a crash leaves the old table. A caller whose tables are scratch
  // copies turns it off: the import run does, which packs them into an archive
  // written durably and then deletes them. The data file is then rewritten where it
  // lies, which is much cheaper. A failure part way (reported by WriteFailed()) or a
  // crash can then leave the copy damaged; the caller must then drop it.
  void SetDurableTables(bool durable) { durableTables_ = durable; }

  // Opens `dataPath` for update, reads its header, allocates the record buffer and
  // loads the definition. False, with nothing held, when the data file cannot be
  // opened or the definition cannot be loaded.
  bool OpenTable(const char* dataPath, const char* definitionPath);
  void CloseTable();
  // Reads the ".DBT" beside `path` (its extension replaced). False when the file
  // cannot be opened; the definition is then empty.
  bool LoadDefinition(const char* path);

  // Index builders: each reads `dataPath` and adds one entry per qualifying record
  // to the index file `indexPath`, creating it when missing. They build nothing when
  // the data file, the definition or a named field is missing.
  void BuildFieldIndex(const char* dataPath, const char* indexPath, const char* tag);
  void BuildPairIndex(const char* dataPath, const char* indexPath, const char* tag,
                      const char* secondTag);
  void BuildGridIndex(const char* dataPath, const char* indexPath, const char* latitudeTag,
                      const char* longitudeTag);
  void BuildVorFieldIndex(const char* dataPath, const char* indexPath, const char* tag);
  void BuildNdbFieldIndex(const char* dataPath, const char* indexPath, const char* tag);
  void BuildFallbackFieldIndex(const char* dataPath, const char* indexPath, const char* tag,
                               const char* fallbackTag);
  void BuildTypedGridIndex(const char* dataPath, const char* indexPath, const char* latitudeTag,
                           const char* longitudeTag);

  // The build of `kind` taken in steps (pending_build.h), its first step done here.
  // The data file, its definition and the index file are opened and the key planned,
  // as the builder of that kind does before it reads the records. `tag` and
  // `secondTag` are as that builder takes them; kinds of one field ignore
  // `secondTag`. Each builder above is this, Compute() and Finish(); a failed
  // Finish() is the caller's to note.
  PendingBuild PrepareBuild(IndexKind kind, const char* dataPath, const char* indexPath,
                            const char* tag, const char* secondTag);
  // The same on the bytes of a data file and its definition as the builders read
  // it, for an index handed to `output` (PendingBuild::PrepareOnBytes).
  PendingBuild PrepareBuildOnBytes(IndexKind kind, const TableBytes& data,
                                   const DbDefinition& definitionForIndex, const char* indexPath,
                                   const char* tag, const char* secondTag, IndexOutput* output);

  // Where the rebuilds report their steps and the builds their running counts:
  // SilentReporter() until set. REQUIRES: `reporter` outlives the object's use.
  void SetReporter(Reporter* reporter) { reporter_ = reporter; }
  Reporter* reporter() const { return reporter_; }

  // Per-table rebuilds (table_rebuild.h): delete the table's index files, then build
  // each again, reporting one ReportStep line to reporter() before each build. Each
  // index file a rebuild builds is added to RebuiltIndexFiles().
  void RebuildAirportIndexes();
  void RebuildRunwayIndexes();
  void RebuildIlsIndexes();
  void RebuildNavaidIndexes();
  void RebuildCommIndexes();
  void RebuildWaypointIndexes();
  void RebuildObstructIndexes();

  // True once an operation could not write a file it had to change: the new data
  // file of an import, an index file of a build, or the deletion of a stale index
  // file before its rebuild. (A stale index would be extended instead of replaced.)
  // The files on disk then do not hold what the operations were asked to make.
  bool WriteFailed() const { return writeFailed_; }
  void NoteWriteFailure() { writeFailed_ = true; }

  // The index files the rebuilds have built, as given to the builders.
  const std::vector<std::string>& RebuiltIndexFiles() const { return rebuiltIndexFiles_; }
  void NoteRebuiltIndexFile(const char* path) { rebuiltIndexFiles_.push_back(path); }

  // The state the operations leave behind, for callers and tests.
  const DbFileHeader& header() const { return header_; }
  const DbDefinition& definition() const { return definition_; }

 private:
  void Build(IndexKind kind, const char* dataPath, const char* indexPath, const char* tag,
             const char* secondTag);

  DbFileHeader header_;
  DbDefinition definition_;
  platform::FileHandle dataFile_;
  std::unique_ptr<uint8_t[]> recordBuffer_;  // allocated by the operation that uses it
  bool writeFailed_ = false;
  bool durableTables_ = true;
  std::vector<std::string> rebuiltIndexFiles_;
  Reporter* reporter_ = &SilentReporter();
};

}  // namespace teskar

#endif  // NAVDB_DEX_IMPORTER_H_
