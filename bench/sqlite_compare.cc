// sqlite_compare: the import's work done by SQLite, for the pipeline bench to set
// beside its own figures.
//
//   sqlite_compare --archive FILE --export FILE --work DIR [--repeat N]
//
// The table's archive is extracted with the library. Its data file becomes an
// SQLite table of the same fields: one column per field of the definition,
// clustered by the key field as the data file is sorted by it. The table gets one
// index per index file, on the same fields and with the same record filters (the
// catalogue of navdb/table_kind.h). That is the load, timed but not compared. Then
// the export, written as CSV as SQLite's own tool reads it, is upserted by key in
// one transaction, every index kept up to date: the figure compared with the import.
// SQLite runs with its default durability (a rollback journal, synchronous writes),
// as the import flushes its archive to disk. Its page cache is large enough to hold
// the whole database, so that no lack of memory slows it down.
//
// Prints one line "SQLITE load=S upsert=S rows_before=N rows_after=N indexes=N", or
// "SQLITE unavailable=1" when the sqlite3 program is not installed (exit status 0
// either way); a failure exits 1.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace fs = std::filesystem;
using testing_files::ShellQuote;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Fail(const char* what) {
  fprintf(stderr, "sqlite_compare: %s\n", what);
  return 1;
}

int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

double GetF64(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
  double v;
  memcpy(&v, &bits, 8);
  return v;
}

std::string Column(const DbField& f) { return std::string(f.tag.text, 4); }

const char* SqlType(const DbField& f) {
  if ((f.type == 'F' && f.width == 8) || (f.type == 'I' && f.width == 4) ||
      (f.type == 'B' && f.width == 1)) {
    return f.type == 'F' ? "REAL" : "INTEGER";
  }
  return "TEXT";
}

// One record as a CSV line: numbers as they are, texts up to their zero byte, quoted.
void AppendCsv(const uint8_t* record, const DbDefinition& d, std::string* out) {
  char number[40];
  for (int i = 0; i < d.count; ++i) {
    const DbField& f = d.fields[i];
    if (i > 0) out->push_back(',');
    const uint8_t* at = record + f.offset;
    std::string type = SqlType(f);
    if (type == "REAL") {
      snprintf(number, sizeof number, "%.17g", GetF64(at));
      out->append(number);
    } else if (type == "INTEGER") {
      snprintf(number, sizeof number, "%d", f.type == 'B' ? at[0] : GetI32(at));
      out->append(number);
    } else {
      out->push_back('"');
      for (int k = 0; k < f.width && at[k] != 0; ++k) {
        if (at[k] == '"') out->push_back('"');
        out->push_back(static_cast<char>(at[k]));
      }
      out->push_back('"');
    }
  }
  out->push_back('\n');
}

// Writes `count` records of `size` bytes that start at `offset` of `from` as CSV.
bool WriteCsv(const std::string& from, int64_t offset, int64_t count, int32_t size,
              const DbDefinition& d, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  in.seekg(offset);
  std::vector<uint8_t> record(static_cast<size_t>(size));
  std::string text;
  for (int64_t i = 0; i < count; ++i) {
    if (!in.read(reinterpret_cast<char*>(record.data()), size)) return false;
    AppendCsv(record.data(), d, &text);
    if (text.size() > (1 << 20)) {
      out << text;
      text.clear();
    }
  }
  out << text;
  return static_cast<bool>(out);
}

const DbField* FieldByTag(const DbDefinition& d, const char* tag) {
  const DbField* found = nullptr;
  for (int i = 0; i < d.count; ++i) {
    if (memcmp(d.fields[i].tag.text, tag, 4) == 0) found = &d.fields[i];
  }
  return found;
}

const DbField* FieldAt(const DbDefinition& d, int offset) {
  for (int i = 0; i < d.count; ++i) {
    if (d.fields[i].offset == offset) return &d.fields[i];
  }
  return nullptr;
}

// The index of `layout` over the same fields and records as the library's builder.
std::string IndexSql(const IndexFile& layout, int number, const DbDefinition& d) {
  const DbField* one = FieldByTag(d, layout.field);
  const DbField* two = layout.secondField[0] != '\0' ? FieldByTag(d, layout.secondField) : nullptr;
  if (one == nullptr) return "";
  std::string a = Column(*one), b = two != nullptr ? Column(*two) : "";
  std::string sql = "CREATE INDEX i" + std::to_string(number) + " ON t(";
  std::string where;
  switch (layout.kind) {
    case IndexKind::kField:
      sql += a;
      where = a + " <> ''";
      break;
    case IndexKind::kVor:
    case IndexKind::kNdb: {
      sql += a;
      where = a + " <> ''";
      const DbField* flags = FieldAt(d, 89);
      if (flags != nullptr) {
        where += " AND (" + Column(*flags) + " & " + (layout.kind == IndexKind::kVor ? "1" : "8") +
                 ") <> 0";
      }
      break;
    }
    case IndexKind::kPair:
      sql += a + (two != nullptr ? ", " + b : "");
      break;
    case IndexKind::kGrid:
    case IndexKind::kTypedGrid: {
      sql += a + (two != nullptr ? ", " + b : "");
      const DbField* type = FieldAt(d, 74);
      if (layout.kind == IndexKind::kTypedGrid && type != nullptr) where = Column(*type) + " = 64";
      break;
    }
    case IndexKind::kFallback:
      if (two == nullptr) {
        sql += a;
        where = "length(" + a + ") > 2";
      } else {
        sql += "(CASE WHEN length(" + a + ") > 2 THEN " + a + " ELSE " + b + " END)";
        where = "length(" + a + ") > 2 OR length(" + b + ") > 2";
      }
      break;
  }
  sql += ")";
  if (!where.empty()) sql += " WHERE " + where;
  return sql + ";\n";
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the sqlite3 program on `database` with `script` as its input; the seconds it
// took, or a negative value when it failed.
double RunSqlite(const std::string& database, const std::string& script) {
  std::string command = "sqlite3 -batch -bail " + ShellQuote(database) + " < " +
                        ShellQuote(script) + " > sqlite3.out 2>&1";
  Clock::time_point start = Clock::now();
  int status = std::system(command.c_str());
  double took = Since(start);
  if (status != 0) {
    fprintf(stderr, "sqlite3 failed on %s:\n%s\n", script.c_str(), ReadText("sqlite3.out").c_str());
    return -1;
  }
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  std::string archive, exportFile, work;
  int repeat = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string arg = argv[i];
    if (arg == "--archive") {
      archive = argv[i + 1];
    } else if (arg == "--export") {
      exportFile = argv[i + 1];
    } else if (arg == "--work") {
      work = argv[i + 1];
    } else if (arg == "--repeat") {
      repeat = std::max(1, std::atoi(argv[i + 1]));
    }
  }
  if (archive.empty() || exportFile.empty() || work.empty()) {
    fprintf(stderr, "usage: sqlite_compare --archive FILE --export FILE --work DIR [--repeat N]\n");
    return 2;
  }
  if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) {
    printf("SQLITE unavailable=1\n");
    return 0;
  }
  archive = fs::absolute(archive).string();
  exportFile = fs::absolute(exportFile).string();
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(fs::path(work) / "system", ec);
  if (ec || !platform::SetWorkingFolder(work.c_str())) return Fail("cannot make the work folder");

  std::ifstream in(exportFile, std::ios::binary);
  uint8_t headerBytes[kExportHeaderSize] = {};
  if (!in.read(reinterpret_cast<char*>(headerBytes), sizeof headerBytes)) {
    return Fail("cannot read the export");
  }
  ExportHeader header = ExportHeader::Decode(headerBytes);
  const TableKind* kind =
      header.HasTerminatedName() ? TableKindByHeaderName(header.tableName) : nullptr;
  if (kind == nullptr) return Fail("the export names no table of the catalogue");

  std::string archiveName = fs::path(archive).filename().string();
  fs::copy_file(archive, fs::path("system") / archiveName, ec);
  if (ec) return Fail("cannot copy the archive");
  {
    PodArchive source(("system\\" + archiveName).c_str());
    if (!source.IsMounted() || !source.ExtractAll()) return Fail("cannot extract the archive");
  }
  std::string dataPath = platform::NativePath(kind->dataFile);
  std::string definitionPath = dataPath.substr(0, dataPath.size() - 3) + "DBT";
  DbDefinition definition;
  FILE* text = fopen(definitionPath.c_str(), "rt");
  if (text == nullptr) return Fail("cannot read the definition");
  ReadDefinition(text, &definition);
  fclose(text);
  DbFileHeader dataHeader;
  {
    std::ifstream data(dataPath, std::ios::binary);
    uint8_t bytes[kDbFileHeaderSize] = {};
    if (!data.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
      return Fail("cannot read the data file");
    }
    dataHeader = DbFileHeader::Decode(bytes);
  }
  if (definition.count <= 0 || dataHeader.itemSize != header.recordSize) {
    return Fail("the definition or record size does not fit");
  }
  int64_t exportRecords = std::min<int64_t>(
      header.recordCount,
      (static_cast<int64_t>(fs::file_size(exportFile)) - kExportHeaderSize) / header.recordSize);
  if (!WriteCsv(dataPath, kDbFileHeaderSize, dataHeader.count, dataHeader.itemSize, definition,
                "table.csv") ||
      !WriteCsv(exportFile, kExportHeaderSize, exportRecords, header.recordSize, definition,
                "export.csv")) {
    return Fail("cannot write the CSV files");
  }

  std::string columns, typed, updates;
  for (int i = 0; i < definition.count; ++i) {
    const DbField& f = definition.fields[i];
    std::string c = Column(f);
    columns += (i > 0 ? ", " : "") + c;
    typed += (i > 0 ? ", " : "") + c + " " + SqlType(f);
    if (i > 0) updates += std::string(i > 1 ? ", " : "") + c + " = excluded." + c;
  }
  std::string key = Column(definition.fields[0]);
  std::string load = "CREATE TABLE t (" + typed + ", PRIMARY KEY (" + key + ")) WITHOUT ROWID;\n" +
                     ".import --csv table.csv t\n";
  int indexes = 0;
  for (int i = 0; i < kind->indexCount; ++i) {
    std::string sql = IndexSql(kind->indexes[i], i + 1, definition);
    if (!sql.empty()) ++indexes;
    load += sql;
  }
  std::string upsert =
      "PRAGMA cache_size = -2000000;\nPRAGMA temp_store = MEMORY;\nBEGIN;\n"
      "CREATE TEMP TABLE x (" +
      typed + ");\n.import --csv export.csv x\nINSERT INTO t SELECT " + columns +
      " FROM x WHERE true ON CONFLICT (" + key + ") DO UPDATE SET " + updates + ";\nCOMMIT;\n";
  if (!WriteText("load.sql", load) || !WriteText("upsert.sql", upsert) ||
      !WriteText("count.sql", "SELECT count(*) FROM t;\n")) {
    return Fail("cannot write the scripts");
  }

  double loadTime = RunSqlite("base.db", "load.sql");
  if (loadTime < 0) return 1;
  double best = -1;
  long long rowsAfter = -1;
  for (int r = 0; r < repeat; ++r) {
    fs::remove("run.db", ec);
    fs::copy_file("base.db", "run.db", ec);
    if (ec) return Fail("cannot copy the database");
    double took = RunSqlite("run.db", "upsert.sql");
    if (took < 0) return 1;
    best = best < 0 ? took : std::min(best, took);
    if (RunSqlite("run.db", "count.sql") < 0) return 1;
    rowsAfter = std::atoll(ReadText("sqlite3.out").c_str());
  }
  printf("SQLITE load=%.6f upsert=%.6f rows_before=%d rows_after=%lld indexes=%d\n", loadTime, best,
         dataHeader.count, rowsAfter, indexes);
  return 0;
}
