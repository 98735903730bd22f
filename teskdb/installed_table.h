// One table of the installation as teskdb reads it: its archive, its definition and
// its data file's header, with the records read straight from the archive. The
// definition is unpacked into the scratch folder and read there by the library's own
// reader, opened as the table engine opens it, so teskdb sees exactly the fields the
// import sees.

#ifndef TESKDB_INSTALLED_TABLE_H_
#define TESKDB_INSTALLED_TABLE_H_

#include <cstdint>
#include <string>

#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "teskdb/record_stream.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/table_archive.h"

// Unpacks the definition of the table in `archive` into the scratch folder and reads
// it into `definition`. False when the archive holds none or it cannot be unpacked.
// REQUIRES: the archive is mounted; a scratch folder exists.
bool ReadArchivedDefinition(const TableArchive& archive, teskar::DbDefinition* definition);

class InstalledTable {
 public:
  // Mounts the table's archive and reads its definition and data file header. Ends
  // the command (status 2) when the archive is missing or damaged, or holds no
  // definition or no sound data file.
  // REQUIRES: `scratch` exists (it is the working folder).
  InstalledTable(const Installation& installation, const teskar::TableKind& kind,
                 const ScratchFolder& scratch);

  const teskar::TableKind& kind() const { return archive_.kind(); }
  const TableArchive& archive() const { return archive_; }
  const teskar::DbDefinition& definition() const { return definition_; }
  const teskar::DbFileHeader& dataHeader() const { return header_; }
  int32_t RecordSize() const { return header_.itemSize; }
  int64_t RecordCount() const { return header_.count; }

  // The records in stored order, from record `first` (counting from 0) on.
  RecordStream Records(int64_t first = 0) const;
  // Reads record `index` (from 0) into `bytes` (RecordSize() of them). Ends the
  // command (status 2) when it cannot be read.
  void ReadRecord(int64_t index, uint8_t* bytes) const;

 private:
  MountedArchive archive_;
  teskar::DbDefinition definition_;
  teskar::DbFileHeader header_;
  int64_t dataOffset_ = 0;  // of the data file in the archive file
};

#endif  // TESKDB_INSTALLED_TABLE_H_
