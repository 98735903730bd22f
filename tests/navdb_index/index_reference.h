// What the index tests build on: small tables written straight to disk (a ".DBT"
// definition and a ".DBD" data file), and the literal one-entry-at-a-time builder.
// That builder inserts each entry into the sorted index file on disk, probing
// entries with the file's own binary search. It is the oracle: the library's builders
// must write the very same bytes.

#ifndef TESTS_NAVDB_INDEX_INDEX_REFERENCE_H_
#define TESTS_NAVDB_INDEX_INDEX_REFERENCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace index_reference {

using testing_files::Bytes;

struct FieldDef {
  std::string tag;  // four characters
  int offset;
  int width;
  char type;
};

// Writes a ".DBT" text: the count, then "tag,offset,width,type,description" lines.
void WriteDefinition(const std::string& path, const std::vector<FieldDef>& fields);

// Writes a ".DBD": the 56-byte header counting `headerCount` records (the number of
// records when negative) of `recordSize` bytes, then the records.
void WriteDataFile(const std::string& path, int recordSize, const std::vector<Bytes>& records,
                   int headerCount = -1);

void PutI32(uint8_t* p, int32_t v);
int32_t GetI32(const uint8_t* p);
void PutF64(uint8_t* p, double v);
double GetF64(const uint8_t* p);

enum class Kind { kField, kPair, kGrid, kVor, kNdb, kFallback, kTypedGrid };

// The fields a reference build uses, as the definition declares them.
struct Request {
  Kind kind = Kind::kField;
  std::string tag;         // the key tag written to a new header ("ltln" for grids)
  FieldDef first{};        // the field; the first pair field; the latitude
  FieldDef second{};       // the second pair field; the fallback field; the longitude
  bool hasSecond = false;  // a fallback field was named
};

// The literal build of `request` from `dataPath` into `indexPath` (native paths).
// Returns the texts it would pass to ReportProgress.
std::vector<std::string> ReferenceBuild(const std::string& dataPath, const std::string& indexPath,
                                        const Request& request);

// Longitude normalisation one turn at a time, as the stored indexes were made.
double StepwiseNormalize(double longitude);

// An index file with its modified time (bytes 12..15) zeroed, for comparisons.
Bytes WithoutTime(Bytes index);

}  // namespace index_reference

#endif  // TESTS_NAVDB_INDEX_INDEX_REFERENCE_H_
