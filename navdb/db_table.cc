// The table object, one record at a time on the file. Every read is checked, so
// a damaged file stops an operation instead of letting it compare stale bytes;
// the record area was checked against the file's length when the table was
// opened.

#include "navdb/db_table.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "archive/pod_open.h"
#include "foundation/binary_search.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/stream_io.h"

namespace teskar {

namespace {

// File contents are moved in pieces of at most this many bytes.
constexpr int64_t kMovePiece = 4096;

std::string UpperCased(const char* text) {
  std::string out(text != nullptr ? text : "");
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// The 64-bit index makes the product 64-bit too, so large tables do not overflow it. Record 3 of a
// table with 100-byte records starts at 56 + 300 = 356.
int64_t RecordOffset(int64_t index, int32_t itemSize) {
  return kDbFileHeaderSize + index * itemSize;
}

int32_t Now() { return static_cast<int32_t>(time(nullptr)); }

}  // namespace

// Looks at the last three letters, with or without a dot before them: "airport" becomes
// "AIRPORT.DBD", while "airport.dbd" is just upper-cased.
std::string DbTable::DataFileName(const char* name) {
  std::string upper = UpperCased(name);
  if (!EndsWith(upper, "DBD")) upper += ".DBD";
  return upper;
}

std::string DbTable::DefinitionFileName(const std::string& dataName) {
  if (EndsWith(dataName, "DBT")) return dataName;
  if (EndsWith(dataName, "DBD")) return dataName.substr(0, dataName.size() - 3) + "DBT";
  return dataName + ".DBT";
}

// Replaces the last three characters whatever they are. Names from DataFileName end in "DBD", so
// "AIRPORT.DBD" gives "AIRPORT.DBI".
std::string DbTable::MainIndexFileName(const std::string& dataName) {
  if (dataName.size() < 3) return dataName + "DBI";
  return dataName.substr(0, dataName.size() - 3) + "DBI";
}

// Any return before dataFile_ is set leaves the table closed, and the find, insert and update
// methods then do nothing. The definition and the index are opened last, and the table stays open
// without them.
DbTable::DbTable(const char* name, const char* mode) {
  if (name == nullptr) return;
  const std::string dataName = DataFileName(name);
  // "r+b" counts as updating and opens the file under the database folder itself; "rb" or a null
  // mode goes through PodOpen.
  bool updates =
      mode != nullptr && (mode[0] == 'w' || mode[0] == 'a' || (mode[0] != '\0' && mode[1] == '+'));
  platform::FileHandle file(updates ? platform::OpenFile(("database\\" + dataName).c_str(), mode)
                                    : PodOpen("database", dataName.c_str(), "rb"));
  if (!file) return;
  // Records are read at their positions past the stream (platform::ReadFileAt), so
  // each write must reach the file at once to be seen by the next read.
  platform::MakeUnbuffered(file.get());

  DbFileHeader header;
  if (!ReadDataFileHeader(file.get(), &header)) return;
  // Taken over once the header has passed its check, so an open dataFile_ means a record size
  // above 0 and a count that the file really holds.
  dataFile_ = std::move(file);
  header_ = header;

  platform::FileHandle definition(PodOpen("database", DefinitionFileName(dataName).c_str(), "rt"));
  if (definition) ReadDefinition(definition.get(), &definition_);
  AttachIndex(MainIndexFileName(dataName).c_str());
}

DbTable::~DbTable() { Close(); }

void DbTable::Close() {
  recordBuffer_.reset();
  dataFile_.Close();
  indexFile_.Close();
  memset(indexHeader_, 0, sizeof indexHeader_);
}

// The previous index is dropped first, even when the new one cannot be opened; a null name just
// detaches. The header bytes stay zero unless all 68 could be read.
void DbTable::AttachIndex(const char* name) {
  indexFile_.Close();
  memset(indexHeader_, 0, sizeof indexHeader_);
  if (name == nullptr) return;
  std::string index = UpperCased(name);
  if (index.find('.') == std::string::npos) index += ".DBI";
  indexFile_ = platform::FileHandle(PodOpen("database", index.c_str(), "rb"));
  if (!indexFile_) return;
  uint8_t bytes[kDbIndexHeaderSize];
  if (platform::ReadFileAt(indexFile_.get(), 0, bytes, sizeof bytes) == sizeof bytes) {
    memcpy(indexHeader_, bytes, sizeof bytes);
  }
}

// The searches compare key.width bytes at key.offset inside a buffer of one record, so this must
// hold before they run. The sum is 64-bit, since two large values would overflow 32 bits. Offset
// 96 with width 5 ends at 101 and is refused for 100-byte records.
bool DbTable::KeyFieldInsideRecord() const {
  const DbField& key = definition_.fields[0];
  return key.offset >= 0 && key.width >= 0 && int64_t{key.offset} + key.width <= header_.itemSize;
}

// Allocated at first use and kept until Close. Null when memory runs out, which callers must test.
uint8_t* DbTable::RecordBuffer() {
  if (!recordBuffer_ && header_.itemSize > 0) {
    recordBuffer_.reset(new (std::nothrow) uint8_t[header_.itemSize]);
  }
  return recordBuffer_.get();
}

bool DbTable::ReadRecord(int64_t index, uint8_t* into) {
  const size_t size = static_cast<size_t>(header_.itemSize);
  return platform::ReadFileAt(dataFile_.get(), RecordOffset(index, header_.itemSize), into, size) ==
         size;
}

bool DbTable::WriteHeader() {
  uint8_t bytes[kDbFileHeaderSize];
  header_.Encode(bytes);
  return platform::WriteAt(dataFile_.get(), 0, bytes, sizeof bytes);
}

// Needs records sorted by key, and a `key` of at least the key field's width. `out` receives the
// shorter of `length` and one record, and is untouched on failure.
bool DbTable::FindByKey(const uint8_t* key, uint8_t* out, int length) {
  if (!dataFile_ || header_.count <= 0 || !KeyFieldInsideRecord()) return false;
  uint8_t* buffer = RecordBuffer();
  if (buffer == nullptr) return false;
  const DbField& field = definition_.fields[0];
  bool readFailed = false;
  const SearchResult lookup = BinarySearch(header_.count, [&](int64_t mid) {
    if (!ReadRecord(static_cast<int32_t>(mid), buffer)) {
      // The callback can answer only with an order, so the failure leaves through readFailed. The
      // 0 returned here looks like a match, which is why the flag is tested along with
      // lookup.found.
      readFailed = true;
      return 0;
    }
    // Counts from 1 and follows each record probed, so after a miss it names the last one read,
    // not a match.
    current_ = static_cast<int32_t>(mid) + 1;
    return memcmp(key, buffer + field.offset, static_cast<size_t>(field.width));
  });
  if (readFailed || !lookup.found) return false;
  int copy = length < header_.itemSize ? length : header_.itemSize;
  if (copy > 0) memcpy(out, buffer, static_cast<size_t>(copy));
  return true;
}

void DbTable::Insert(const uint8_t* record, int length, bool allowDuplicate) {
  if (!dataFile_ || length != header_.itemSize || !KeyFieldInsideRecord() ||
      header_.count == INT32_MAX) {
    return;
  }
  uint8_t* buffer = RecordBuffer();
  // The search needs its own buffer, because the shared one holds the new record whose key is
  // being compared.
  std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[header_.itemSize]);
  if (buffer == nullptr || !probe) return;
  memcpy(buffer, record, static_cast<size_t>(length));
  const DbField& field = definition_.fields[0];
  const char* key = reinterpret_cast<const char*>(buffer + field.offset);
  const char* probed = reinterpret_cast<const char*>(probe.get() + field.offset);

  bool readFailed = false;
  const SearchResult place = BinarySearch(header_.count, [&](int64_t mid) {
    if (!ReadRecord(static_cast<int32_t>(mid), probe.get())) {
      readFailed = true;
      return 0;
    }
    // Stops at a terminating zero, so bytes behind it in the key field do not affect the place.
    return strncmp(key, probed, static_cast<size_t>(field.width));
  });
  if (readFailed || (place.found && !allowDuplicate)) return;
  // An equal key: the new record goes in front of the one probed.
  const int32_t pos = static_cast<int32_t>(place.position);
  current_ = pos + 1;

  // Move records pos .. count-1 up by one record, last piece first, so that no
  // piece is overwritten before it has been moved.
  const int64_t start = RecordOffset(pos, header_.itemSize);
  // With 100-byte records, a count of 100 and pos 10, start is 1056 and 9000 bytes must move: 4096
  // from 5960, 4096 from 1864, then 808 from 1056, each landing 100 bytes higher. When pos equals
  // the count nothing remains and the record is simply appended.
  int64_t remaining = RecordOffset(header_.count, header_.itemSize) - start;
  uint8_t piece[kMovePiece];
  while (remaining > 0) {
    int64_t size = remaining < kMovePiece ? remaining : kMovePiece;
    int64_t from = start + remaining - size;
    if (platform::ReadFileAt(dataFile_.get(), from, piece, static_cast<size_t>(size)) !=
            static_cast<size_t>(size) ||
        !platform::WriteAt(dataFile_.get(), from + header_.itemSize, piece,
                           static_cast<size_t>(size))) {
      return;
    }
    remaining -= size;
  }
  if (!platform::WriteAt(dataFile_.get(), start, buffer, static_cast<size_t>(length))) return;
  // Raised after the record is in place, so a failed move or write returns with the old count
  // still in the header.
  header_.count += 1;
  header_.modified = Now();
  WriteHeader();
}

// Overwrites the record that the last FindByKey or Insert left current. The key is not compared
// with its neighbours, so the caller must keep it in order or later searches will miss records.
void DbTable::UpdateCurrent(const uint8_t* record, int length) {
  if (!dataFile_ || current_ < 1 || current_ > header_.count || length != header_.itemSize) {
    return;
  }
  uint8_t* buffer = RecordBuffer();
  if (buffer == nullptr) return;
  if (!platform::WriteAt(dataFile_.get(), RecordOffset(current_ - 1, header_.itemSize), record,
                         static_cast<size_t>(length))) {
    return;
  }
  // The buffer follows the file: it is changed after the write has succeeded.
  memcpy(buffer, record, static_cast<size_t>(length));
  header_.modified = Now();
  WriteHeader();
}

}  // namespace teskar
