// An opened table: its data file (".DBD": a 56-byte header, then fixed-size records
// in ascending order of the first field), its definition and its main index. The
// table works on the file directly, one record at a time. A lookup reads about
// log2(count) records, and an insertion moves every record behind it up by one
// record, so inserting many keys into a big table is slow. The export import uses its
// own merge for that (export_import.h) and produces the same bytes.
//
// A table is either open (it holds its data file from Open to Close) or unopened: an
// unopened table has an all-zero header, so its record size and count read 0, and
// every operation on it does nothing.

#ifndef NAVDB_DB_TABLE_H_
#define NAVDB_DB_TABLE_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/db_index_header.h"
#include "platform/file_handle.h"

namespace teskar {

class DbTable {
 public:
  // Open. `name` is a data file name ("AIRPORT.DBD") or a table name ("airport"); it
  // is upper-cased and given ".DBD" when it does not end in "DBD". Opens
  // database\NAME read-only through PodOpen when `mode` is null (or neither writes
  // nor updates), or with `mode` itself ("r+b") when it writes or updates. Then
  // reads the header, the definition (database\<NAME with DBT>; a missing
  // definition counts as one with no fields) and attaches the main index
  // (database\<NAME with DBI>; a missing index is not an error).
  // The table stays unopened when the data file cannot be opened or its header does
  // not fit the file. A header does not fit when the file is shorter than 56 bytes,
  // or it gives a record size of 0 or less, a negative count, or more records than
  // the file holds.
  DbTable(const char* name, const char* mode);
  ~DbTable();  // Close()
  DbTable(const DbTable&) = delete;
  DbTable& operator=(const DbTable&) = delete;

  // Releases the record buffer and both files. Safe to call more than once.
  void Close();

  // Attaches the index file `name` (upper-cased, ".DBI" appended when it has no
  // '.') from the "database" folder, read-only, and reads its 68-byte header. Any
  // index attached before is closed first. A missing or short index leaves the
  // index header all zero.
  void AttachIndex(const char* name);

  // Binary search on the first field, comparing its whole width byte by byte
  // (unsigned; bytes after a zero count too). Each probe makes the probed record
  // current. On success copies `length` bytes of the record (at most the record
  // size) to `out` and returns true. False when the key is absent (the current
  // record is then the last one probed), when the table is empty or unopened, when
  // the first field does not lie inside the record, or when a record cannot be read.
  // REQUIRES: `key` holds the first field's width in bytes.
  bool FindByKey(const uint8_t* key, uint8_t* out, int length);

  // Inserts `record` at its place in key order, comparing first fields as text (at
  // most the width, stopping at a zero byte). A key equal as text to a probed record
  // goes in front of that record when `allowDuplicate`; without it nothing at all
  // changes. The inserted record becomes current; the header's count and modified
  // time are written at once. Does nothing when `length` is not the record size or
  // the first field does not lie inside the record. A failed read or write stops the
  // insertion and leaves the header as it was.
  void Insert(const uint8_t* record, int length, bool allowDuplicate);

  // Overwrites the current record with `record` and writes the header with the
  // modified time. Does nothing without a current record or when `length` is not the
  // record size.
  void UpdateCurrent(const uint8_t* record, int length);

  // Number of the current record counting from 1; 0 for none.
  int32_t CurrentRecord() const { return current_; }
  bool IsOpen() const { return static_cast<bool>(dataFile_); }
  const DbFileHeader& header() const { return header_; }
  const DbDefinition& definition() const { return definition_; }
  // The attached index's header as stored (kDbIndexHeaderSize bytes), zero if none.
  const uint8_t* indexHeader() const { return indexHeader_; }

  // The naming rules, shared with the export import so that it works on exactly the
  // files a table would.
  // `name` upper-cased, with ".DBD" appended unless it ends in "DBD".
  static std::string DataFileName(const char* name);
  // The definition beside a data file name: a trailing "DBT" stays, a trailing "DBD"
  // becomes "DBT", anything else gets ".DBT".
  static std::string DefinitionFileName(const std::string& dataName);
  // The main index beside a data file name: its last three characters become "DBI".
  static std::string MainIndexFileName(const std::string& dataName);

 private:
  bool ReadRecord(int64_t index, uint8_t* into);
  bool WriteHeader();
  uint8_t* RecordBuffer();
  bool KeyFieldInsideRecord() const;

  platform::FileHandle dataFile_;
  platform::FileHandle indexFile_;
  // Allocated at first use, so that a header's record size alone never allocates.
  std::unique_ptr<uint8_t[]> recordBuffer_;
  int32_t current_ = 0;
  DbFileHeader header_;
  uint8_t indexHeader_[kDbIndexHeaderSize] = {};
  DbDefinition definition_;
};

}  // namespace teskar

#endif  // NAVDB_DB_TABLE_H_
