// Writes one table of a sample installation the way the simulator keeps it: the
// table's files packed into its archive under system\. The loose files are made in
// the working folder (the installation folder): the definition and the data file
// first, then the library's own rebuild makes the index files from them, and the
// library's archive writer packs all of them. The loose files are removed again, so
// the installation holds only the archive, as a fresh one does.

#ifndef SAMPLE_INSTALLATION_WRITER_H_
#define SAMPLE_INSTALLATION_WRITER_H_

#include <cstdint>
#include <string>

#include "sample/table_records.h"

// The data files' modified time: fixed, so that two runs write the same bytes.
constexpr int32_t kSampleModifiedTime = 1704067200;  // 2024-01-01 00:00 UTC
// The four characters that begin the sample's data files.
constexpr char kSampleDataMagic[] = "ndbt";

// Writes `table` into its archive (table.layout().archive) below the working folder.
// REQUIRES: the records are sorted by key. False, with `error` saying why, when a
// file cannot be written or the rebuild did not make every index file.
bool WriteTableArchive(const TableRecords& table, std::string* error);

#endif  // SAMPLE_INSTALLATION_WRITER_H_
