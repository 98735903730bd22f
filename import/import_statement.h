// The import statement: what ImportRun would do with one export, worked out without
// changing anything. First come the run's checks, in its order and with its texts;
// an export the run would refuse gets the run's own end and nothing more. Then each
// exported record, in export order, gets its outcome:
//
//   new       the import inserts it
//   changed   it replaces a record whose bytes differ
//   same      it replaces a record by identical bytes
//   ignored   its key equals a stored one as text but not over the key's whole
//             width, and the import neither inserts nor replaces it
//
// The outcomes come from the import's own merge (navdb/table_merge.h), run on the
// same code paths as in the import with an observer in place of the new table. The
// archive is read where it lies: it is mounted, and the data entry is read at its
// offsets. Nothing is written into the installation.
//
// The run's checks are kept here, and ImportRun calls them: the statement and the run
// cannot drift apart.

#ifndef IMPORT_IMPORT_STATEMENT_H_
#define IMPORT_IMPORT_STATEMENT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "navdb/db_definition.h"
#include "navdb/export_header.h"
#include "navdb/position_fields.h"
#include "navdb/table_kind.h"

namespace teskar {

class TableEntries;

// The run's checks, shared by ImportRun and the statement.

// The record-size and size checks of an export against the table whose records are
// `itemSize` bytes: "Corrupt database import file." when the export's record size
// is 0 or below or its `exportSize` bytes are not the header and whole records,
// else "Invalid record size in export file." when the sizes differ. nullptr when
// both checks pass.
const char* CheckExportSize(int32_t itemSize, const ExportHeader& header, int32_t exportSize);

// True when the run refuses the archive's `entries`: one of them could not be
// unpacked below the installation (TableEntries::Unpackable), or, unpacked into the
// installation `folder` ("" for the working folder), would overwrite the export at
// `exportPath` or a table's archive in either layout.
bool EntriesRefused(const TableEntries& entries, const std::string& folder, const char* exportPath);

// True when the archive of `archivePath` is on disk in either form (.EPD or .POD),
// readable or not. An archive that does not mount ends the run silently only when it
// is in neither form; one that is there is damaged, and the user must hear of it.
bool ArchiveExists(const std::string& archivePath);

// 16 bytes: a statement of a large export holds one per record.
struct StatedRecord {
  enum class Outcome : uint8_t { kNew, kChanged, kSame, kIgnored };
  Outcome outcome = Outcome::kIgnored;
  // For kChanged and kSame, the record replaced: its number among
  // ImportStatement::before's records. -1 otherwise.
  int64_t before = -1;
};

struct ImportStatement {
  enum class End {
    kImports,      // the run would go through: `records` tell what it does
    kQuiet,        // it would end silently: see `unknownTable`, `noArchive`
    kCheckFailed,  // a check of the export failed, with `text`
    kFailed,       // the run would fail, with `text`
  };
  End end = End::kImports;
  std::string text;             // the run's text, as TESKAR prints it after "ERROR: "
  bool exportMissing = false;   // kFailed: the export does not open
  bool unknownTable = false;    // kQuiet: the header names no table of the catalogue
  bool noArchive = false;       // kQuiet: the archive is in neither form
  bool damagedArchive = false;  // kFailed: the archive is there but does not mount

  const TableKind* kind = nullptr;
  DbDefinition definition;  // the table's, as the import reads it
  int32_t recordSize = 0;
  int64_t storedCount = 0;
  std::vector<uint8_t> exported;  // the records the import takes, in export order
  std::vector<StatedRecord> records;
  std::vector<uint8_t> before;  // the records replaced, recordSize bytes each
  // The import would change no record at all: the table's definition is missing or
  // its key field lies outside the record. Every record is then kIgnored.
  bool changesNothing = false;

  int64_t RecordCount() const { return static_cast<int64_t>(records.size()); }
  const uint8_t* Record(int64_t i) const { return exported.data() + i * recordSize; }
  // The key of exported record `i`: the definition's first field, `KeyWidth()` bytes.
  // REQUIRES: !changesNothing.
  const uint8_t* Key(int64_t i) const { return Record(i) + definition.fields[0].offset; }
  int32_t KeyWidth() const { return definition.fields[0].width; }
  // For a kChanged record: the definition's field slots whose bytes differ from the
  // record it replaces, in slot order. Worked out when asked for.
  std::vector<int> ChangedFields(int64_t i) const;
  // REQUIRES: records[i].before >= 0.
  const uint8_t* Before(int64_t i) const { return before.data() + records[i].before * recordSize; }

  // Where the table's records lie; not present() for a table without a position.
  PositionFields positions;
  // The position of exported record `i`, in arc-seconds.
  // REQUIRES: positions.present().
  void PositionOf(int64_t i, double* latitude, double* longitude) const {
    positions.Read(Record(i), latitude, longitude);
  }
};

// The statement for the export at `exportPath` against the installation `folder`
// (absolute paths). The table's data file and definition are read where they lie
// in the archive, found as the run finds them (import/table_entries.h); nothing is
// written, and `scratchFolder`, a folder of the caller's, is left alone. The caller
// holds the installation's lock, as the run does. Running out of memory gives
// kFailed with "Not enough memory.", as in the run.
ImportStatement StateImport(const std::string& folder, const std::string& exportPath,
                            const std::string& scratchFolder);

}  // namespace teskar

#endif  // IMPORT_IMPORT_STATEMENT_H_
