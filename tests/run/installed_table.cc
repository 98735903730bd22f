/*
 * Takes a table's definition, data records and index entries out of an archive's entry map and
 * checks that they agree. ReadTable fills the fields before the records, because comparing
 * neighbouring records by key depends on the first field. CheckIndexAgainstTable then needs a
 * table and an index that were both read successfully: it divides by the record size, which is
 * zero in a fresh TableData. Both readers append to their output, so each call needs an empty
 * structure.
 */
#include "tests/run/installed_table.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace testing_files {

// Takes the field at its full width, padding included. With no fields, at(0) throws.
std::string TableData::key(const Bytes& record) const {
  const DefinedField& k = fields.at(0);
  return std::string(record.begin() + k.offset, record.begin() + k.offset + k.width);
}

namespace {

bool ParseDefinition(const Bytes& text, std::vector<DefinedField>* fields) {
  std::istringstream in(std::string(text.begin(), text.end()));
  int count = 0;
  if (!(in >> count)) return false;
  std::string line;
  std::getline(in, line);
  for (int i = 0; i < count && std::getline(in, line); ++i) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Ten characters is the shortest complete line: a four-letter tag plus a tail such as
    // ",0,4,C".
    if (line.size() < 10) return false;
    DefinedField f;
    f.tag = line.substr(0, 4);
    char type = 0;
    if (sscanf(line.c_str() + 4, ",%d,%d,%c", &f.offset, &f.width, &type) != 3) return false;
    f.type = type;
    fields->push_back(f);
  }
  // A text with fewer lines than its count ends the loop early and is caught here, as is a
  // negative count.
  return static_cast<int>(fields->size()) == count;
}

int SignedCompare(const Bytes& a, const Bytes& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Bytes from 0x80 up turn negative: 0xE9 becomes -23 and sorts before 'A' (65).
    int8_t x = static_cast<int8_t>(a[i]), y = static_cast<int8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool ReadTable(const EpdContents& archive, const std::string& table, TableData* data,
               std::string* why) {
  auto dbt = archive.entries.find("DATABASE\\" + table + ".DBT");
  auto dbd = archive.entries.find("DATABASE\\" + table + ".DBD");
  if (dbt == archive.entries.end() || dbd == archive.entries.end()) {
    *why = "table files missing from the archive";
    return false;
  }
  if (!ParseDefinition(dbt->second, &data->fields) || data->fields.empty()) {
    *why = "definition does not parse";
    return false;
  }
  const Bytes& b = dbd->second;
  if (b.size() < 56) {
    *why = "data file shorter than its header";
    return false;
  }
  uint32_t count = GetU32(b, 16);
  data->recordSize = static_cast<int>(GetU32(b, 20));
  // The product is formed in size_t. Three records of 100 bytes need a file of exactly 356 bytes.
  if (data->recordSize <= 0 || 56 + size_t{count} * data->recordSize != b.size()) {
    *why = "data file length does not match its header";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto at = b.begin() + 56 + size_t{i} * data->recordSize;
    data->records.emplace_back(at, at + data->recordSize);
  }
  for (size_t i = 1; i < data->records.size(); ++i) {
    // Equal neighbours fail too, so a duplicate key is refused.
    if (data->key(data->records[i - 1]) >= data->key(data->records[i])) {
      *why = "records not in strictly ascending key order at " + std::to_string(i);
      return false;
    }
  }
  return true;
}

bool ReadIndex(const EpdContents& archive, const std::string& name, IndexData* index,
               std::string* why) {
  auto it = archive.entries.find(name);
  if (it == archive.entries.end()) {
    *why = name + " missing from the archive";
    return false;
  }
  const Bytes& b = it->second;
  if (b.size() < 68 || memcmp(b.data(), "indx", 4) != 0 || GetU32(b, 8) != 1) {
    *why = name + ": bad index header";
    return false;
  }
  uint32_t count = GetU32(b, 16);
  uint32_t itemSize = GetU32(b, 20);
  index->keyWidth = static_cast<int>(GetU32(b, 64));
  index->keyTag = std::string(reinterpret_cast<const char*>(&b[56]), 4);
  if (itemSize != static_cast<uint32_t>(index->keyWidth) + 4 ||
      68 + size_t{count} * itemSize != b.size()) {
    *why = name + ": entry size or count does not match the file";
    return false;
  }
  for (uint32_t k = 0; k < count; ++k) {
    size_t at = 68 + size_t{k} * itemSize;
    Bytes key(b.begin() + at, b.begin() + at + index->keyWidth);
    index->entries.emplace_back(key, GetU32(b, at + index->keyWidth));
  }
  return true;
}

std::string CheckIndexAgainstTable(const IndexData& index, const TableData& table) {
  for (size_t k = 0; k < index.entries.size(); ++k) {
    uint32_t position = index.entries[k].second;
    // Positions are byte offsets into the data file. With 100-byte records, 256 gives 200 / 100 =
    // 2, the third record. The test against 56 comes first because the unsigned subtraction would
    // wrap.
    if (position < 56 || (position - 56) % table.recordSize != 0 ||
        (position - 56) / table.recordSize >= table.records.size()) {
      return "entry " + std::to_string(k) + " points at no record";
    }
    // Equal keys are allowed here, unlike in the data file.
    if (k > 0 && SignedCompare(index.entries[k - 1].first, index.entries[k].first) > 0) {
      return "entries out of order at " + std::to_string(k);
    }
  }
  return "";
}

Bytes WithoutModifiedTime(const Bytes& bytes) {
  Bytes copy = bytes;
  if (copy.size() >= 16) PutU32(copy, 12, 0);
  return copy;
}

}  // namespace testing_files
