// Reads a table back out of a rebuilt archive the way an outside reader of the
// database would: the definition text, the data file's records and every index file.
// It checks what makes the files usable: records in key order, index entries in
// their order and pointing at records. Independent of the library's own readers.

#ifndef TESTS_RUN_INSTALLED_TABLE_H_
#define TESTS_RUN_INSTALLED_TABLE_H_

#include <map>
#include <string>
#include <vector>

#include "tests/support/epd_reader.h"

namespace testing_files {

// A field as the table's definition gives it.
struct DefinedField {
  std::string tag;
  int offset = 0;
  int width = 0;
  char type = 0;
};

struct TableData {
  int recordSize = 0;
  std::vector<DefinedField> fields;            // definition order; fields[0] is the key
  std::vector<Bytes> records;                  // data file order
  std::string key(const Bytes& record) const;  // the key field's bytes
};

struct IndexData {
  std::string keyTag;
  int keyWidth = 0;
  std::vector<std::pair<Bytes, uint32_t>> entries;  // key bytes, record position
};

// Parses "DATABASE\<TABLE>.DBT" and ".DBD" from the archive; false with a message in
// `why` when something does not parse.
bool ReadTable(const EpdContents& archive, const std::string& table, TableData* data,
               std::string* why);

// Parses one index entry of the archive and checks the header's own consistency.
bool ReadIndex(const EpdContents& archive, const std::string& name, IndexData* index,
               std::string* why);

// Checks that the entries are in ascending signed-byte order and that every record
// position points at a record of `table`. Empty `why` when all holds.
std::string CheckIndexAgainstTable(const IndexData& index, const TableData& table);

// A copy of an entry's bytes with its header's modified time (bytes 12..15) zeroed,
// for comparing runs made at different moments.
Bytes WithoutModifiedTime(const Bytes& bytes);

}  // namespace testing_files

#endif  // TESTS_RUN_INSTALLED_TABLE_H_
