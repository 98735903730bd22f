// The working object of the import and of the index builds: its members only. The
// export import's work on the data file is in export_import.h, the builds' steps in
// pending_build.h, the rebuilds in table_rebuild.h, driven by the catalogue
// (table_kind.h).

#include "navdb/dex_importer.h"

#include <cctype>
#include <memory>
#include <new>
#include <string>

#include "archive/pod_open.h"
#include "navdb/change_flags.h"
#include "navdb/export_header.h"
#include "navdb/export_import.h"
#include "navdb/table_kind.h"
#include "navdb/table_names.h"
#include "navdb/table_rebuild.h"
#include "platform/file_handle.h"
#include "platform/files.h"

namespace teskar {

namespace {

// The table name comes from the export file; it must name a file in the database
// folder and nothing else.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string::npos;
}

void Rebuild(DexImporter* importer, int flag) {
  RebuildTableIndexes(*TableKindByFlag(flag), importer);
}

}  // namespace

DexImporter::DexImporter() = default;

// The data file, when one is still held, closes itself.
DexImporter::~DexImporter() = default;

bool DexImporter::LoadDefinition(const char* path) {
  definition_ = DbDefinition();
  if (path == nullptr) return false;
  platform::FileHandle file(PodOpen("", DefinitionPathBeside(path).c_str(), "rt"));
  if (!file) return false;
  ReadDefinition(file.get(), &definition_);
  return true;
}

bool DexImporter::OpenTable(const char* dataPath, const char* definitionPath) {
  CloseTable();
  if (dataPath == nullptr) return false;
  platform::FileHandle file(dataPath, "r+b");
  if (!file) return false;
  DbFileHeader header;
  if (!ReadDataFileHeader(file.get(), &header)) return false;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[header.itemSize]);
  if (buffer == nullptr || !LoadDefinition(definitionPath)) return false;
  header_ = header;
  dataFile_ = std::move(file);
  recordBuffer_ = std::move(buffer);
  return true;
}

void DexImporter::CloseTable() {
  recordBuffer_.reset();
  dataFile_.Close();
}

int DexImporter::ImportDex(const char* path) {
  if (path == nullptr) return 0;
  platform::FileHandle exportFile(path, "rb");
  if (!exportFile) {
    // The caller read this file a moment ago; an export that is there but does not
    // open again is a fault.
    if (platform::FileSize(path) >= 0) writeFailed_ = true;
    return 0;
  }
  ExportHeader exported;
  bool named = ReadExportHeader(exportFile.get(), &exported) && exported.HasTerminatedName();
  for (char* c = exported.tableName; named && *c != '\0'; ++c) {
    *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
  }
  const std::string tableName = named ? exported.tableName : "";
  if (!named || !IsPlainFileName(tableName)) return 0;
  const std::string dataPath = "database\\" + tableName;
  // The definition is looked up beside the data file (LoadDefinition turns the
  // extension into ".DBT"), never from the data file itself.
  if (!OpenTable(dataPath.c_str(), WithExtension(dataPath, ".tpl").c_str())) {
    // A table whose data file and definition are there but do not open (or do not
    // hold a sound table) is a fault, not an absent table; one without its
    // definition imports nothing, as a missing table does.
    if (platform::FileSize(dataPath.c_str()) >= 0 &&
        platform::FileSize(DefinitionPathBeside(dataPath).c_str()) >= 0) {
      writeFailed_ = true;
    }
    return 0;
  }
  CloseTable();
  if (!ApplyExport(exportFile.get(), exported, tableName, definition_.fields[0].offset,
                   durableTables_, &writeFailed_)) {
    return 0;
  }
  return ChangeFlagForTableFile(tableName.c_str());
}

PendingBuild DexImporter::PrepareBuild(IndexKind kind, const char* dataPath, const char* indexPath,
                                       const char* tag, const char* secondTag) {
  return PendingBuild::Prepare(kind, dataPath, indexPath, tag, secondTag, &header_, &definition_,
                               &writeFailed_);
}

PendingBuild DexImporter::PrepareBuildOnBytes(IndexKind kind, const TableBytes& data,
                                              const DbDefinition& definitionForIndex,
                                              const char* indexPath, const char* tag,
                                              const char* secondTag, IndexOutput* output) {
  return PendingBuild::PrepareOnBytes(kind, data, definitionForIndex, indexPath, tag, secondTag,
                                      &header_, &definition_, output);
}

void DexImporter::Build(IndexKind kind, const char* dataPath, const char* indexPath,
                        const char* tag, const char* secondTag) {
  PendingBuild build = PrepareBuild(kind, dataPath, indexPath, tag, secondTag);
  build.Compute();
  if (!build.Finish(reporter_)) writeFailed_ = true;
}

void DexImporter::BuildFieldIndex(const char* dataPath, const char* indexPath, const char* tag) {
  Build(IndexKind::kField, dataPath, indexPath, tag, nullptr);
}

void DexImporter::BuildPairIndex(const char* dataPath, const char* indexPath, const char* tag,
                                 const char* secondTag) {
  Build(IndexKind::kPair, dataPath, indexPath, tag, secondTag);
}

void DexImporter::BuildGridIndex(const char* dataPath, const char* indexPath,
                                 const char* latitudeTag, const char* longitudeTag) {
  Build(IndexKind::kGrid, dataPath, indexPath, latitudeTag, longitudeTag);
}

void DexImporter::BuildVorFieldIndex(const char* dataPath, const char* indexPath, const char* tag) {
  Build(IndexKind::kVor, dataPath, indexPath, tag, nullptr);
}

void DexImporter::BuildNdbFieldIndex(const char* dataPath, const char* indexPath, const char* tag) {
  Build(IndexKind::kNdb, dataPath, indexPath, tag, nullptr);
}

void DexImporter::BuildFallbackFieldIndex(const char* dataPath, const char* indexPath,
                                          const char* tag, const char* fallbackTag) {
  Build(IndexKind::kFallback, dataPath, indexPath, tag, fallbackTag);
}

void DexImporter::BuildTypedGridIndex(const char* dataPath, const char* indexPath,
                                      const char* latitudeTag, const char* longitudeTag) {
  Build(IndexKind::kTypedGrid, dataPath, indexPath, latitudeTag, longitudeTag);
}

void DexImporter::RebuildAirportIndexes() { Rebuild(this, TableAirport); }
void DexImporter::RebuildRunwayIndexes() { Rebuild(this, TableRunway); }
void DexImporter::RebuildIlsIndexes() { Rebuild(this, TableIls); }
void DexImporter::RebuildNavaidIndexes() { Rebuild(this, TableNavaid); }
void DexImporter::RebuildCommIndexes() { Rebuild(this, TableComm); }
void DexImporter::RebuildWaypointIndexes() { Rebuild(this, TableWaypoint); }
void DexImporter::RebuildObstructIndexes() { Rebuild(this, TableObstruct); }

}  // namespace teskar
