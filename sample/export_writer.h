// Writes a database export file (".DEX"): the 40-byte header naming the table's data
// file, its record size and the record count, then the records as they stand.

#ifndef SAMPLE_EXPORT_WRITER_H_
#define SAMPLE_EXPORT_WRITER_H_

#include <string>

#include "sample/sample_generator.h"

// Writes `e` at e.file (a library path, relative to the working folder), replacing
// what was there. False, with `error` saying why, when it cannot be written in full.
bool WriteExport(const SampleExport& e, std::string* error);

#endif  // SAMPLE_EXPORT_WRITER_H_
