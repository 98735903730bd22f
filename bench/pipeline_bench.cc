// The import end to end, at growing sizes, beside what else the same work could
// cost. make_sample writes each installation: waypoints, obstructions and airports at
// 10,000, 100,000 and 1,000,000 records (and the real airports alone). An export of a
// tenth of the table, half new keys and half changed records, is imported by the real
// TESKAR copied into a fresh copy of the installation: the program run as a whole,
// on all processors and held to two (`taskset -c 0,1`). Its wall time (the median of
// the repeats) and peak resident memory are the figures the goals are judged on. They
// are set beside
//   - the I/O floor, the least an import from archive to archive must move: one read
//     of the old archive and one write of a file of the new archive's size, flushed
//     to disk as the import flushes its archive;
//   - SQLite doing the same work on the same records (sqlite_compare);
//   - at 10,000 records, the literal one-entry-at-a-time procedures: the table
//     object's lookup and insertion per exported record, and each index built by
//     the tests' reference builder, inserting entry after entry into the sorted file
//     on disk. Their result must be the library's, byte for byte.
// With --against, a second TESKAR (an earlier version) imports the same export into
// copies of the same installation, the two taking turns, head to head. With
// --teskar-exe, TESKAR.exe runs the same imports under Wine; it is judged by what a
// large import adds to its import of 1,000 records, since Wine alone takes a tenth of
// a second to start a program. The peak memory of a program under Wine is that of
// the process Wine runs it in, as wait4 reports it: checked against what
// GetProcessMemoryInfo says of its own peak working set inside a Windows program, it
// is the same figure plus a few hundred kilobytes.
// Goals are printed, never asserted: a missed goal leaves the exit status 0. A
// failed import, a result that differs from the literal procedures or an SQLite
// table that ends with another record count is a fault, and exits 1.
//
// The program is its own helper: "--literal" runs one measurement in the process it
// starts.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "bench/support/program_run.h"
#include "foundation/dstring_list.h"
#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/db_table.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "navdb/table_names.h"
#include "navdb/table_rebuild.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/stream_io.h"
#include "tests/navdb_index/index_reference.h"
#include "tests/support/test_files.h"
#include "tests/support/unpack.h"

using namespace teskar;

namespace fs = std::filesystem;
using testing_files::ShellQuote;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

namespace {

// The floor's copies move 1 MiB at a time: on the machines measured the fastest of
// the plain copies tried (64 KiB and 4 MiB pieces were both slower), so the floor is
// as low as a copy gets.
constexpr size_t kPiece = 1024 * 1024;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using testing_files::Bytes;

// "key=value" words of the first line of `text` that starts with `tag`.
std::map<std::string, std::string> ParseLine(const std::string& text, const std::string& tag) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(tag + " ", 0) != 0) continue;
    std::istringstream words(line.substr(tag.size()));
    std::string word;
    while (words >> word) {
      size_t eq = word.find('=');
      if (eq != std::string::npos) values[word.substr(0, eq)] = word.substr(eq + 1);
    }
    break;
  }
  return values;
}

double Number(const std::map<std::string, std::string>& values, const std::string& key,
              double otherwise = NAN) {
  auto it = values.find(key);
  return it == values.end() ? otherwise : std::atof(it->second.c_str());
}

// ---------------------------------------------------------------------------------
// The helpers' common ground: an installation copy as the working folder, and the
// table its export names.

struct Opened {
  ExportHeader header;
  const TableKind* kind = nullptr;
};

bool OpenRun(const char* folder, const char* exportPath, Opened* run) {
  if (!platform::SetWorkingFolder(folder)) return false;
  FILE* f = platform::OpenFile(exportPath, "rb");
  if (f == nullptr) return false;
  bool complete = ReadExportHeader(f, &run->header);
  platform::CloseFile(f);
  if (!complete || !run->header.HasTerminatedName()) return false;
  run->kind = TableKindByHeaderName(run->header.tableName);
  return run->kind != nullptr;
}

// The size of each entry of the archive at `path`, by name, and the record count in
// the header of its entry `dataFile`.
struct ArchiveSizes {
  std::map<std::string, int64_t> entries;
  int32_t records = -1;
};

ArchiveSizes SizesIn(const char* path, const char* dataFile) {
  ArchiveSizes sizes;
  PodArchive archive(path);
  if (!archive.IsMounted()) return sizes;
  for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
    PodEntry entry;
    if (!archive.GetEntry(i, &entry) || entry.Name() == nullptr) continue;
    sizes.entries[entry.Name()] = entry.Size();
    if (strcmp(entry.Name(), dataFile) != 0) continue;
    FILE* file = platform::OpenFile(archive.Path(), "rb");
    uint8_t bytes[kDbFileHeaderSize];
    if (file != nullptr &&
        platform::ReadFileAt(file, entry.Offset(), bytes, sizeof bytes) == sizeof bytes) {
      sizes.records = DbFileHeader::Decode(bytes).count;
    }
    if (file != nullptr) platform::CloseFile(file);
  }
  return sizes;
}

// ---------------------------------------------------------------------------------
// The I/O floor: one read of the old archive, one flushed write of the new one's size.

// Seconds for reading `source` whole and then writing `size` bytes to a new file at
// `target` and flushing it to disk; negative when a step failed. The file is removed
// afterwards, untimed. Neither stream has a buffer of its own: the pieces go to the
// system as they are, as the import moves its pieces.
double RunFloor(const std::string& source, const std::string& target, int64_t size) {
  std::vector<uint8_t> piece(kPiece, 0x5A);
  const Clock::time_point start = Clock::now();
  FILE* in = platform::OpenFile(source.c_str(), "rb");
  if (in == nullptr) return -1;
  setvbuf(in, nullptr, _IONBF, 0);
  while (fread(piece.data(), 1, kPiece, in) == kPiece) {
  }
  platform::CloseFile(in);
  FILE* out = platform::OpenFile(target.c_str(), "wb");
  if (out == nullptr) return -1;
  setvbuf(out, nullptr, _IONBF, 0);
  bool ok = true;
  for (int64_t left = size; ok && left > 0; left -= static_cast<int64_t>(kPiece)) {
    ok = platform::WriteFile(out, piece.data(),
                             static_cast<size_t>(std::min<int64_t>(left, kPiece)));
  }
  ok = platform::FlushFile(out) && ok;
  ok = platform::CloseFile(out) && ok;
  const double took = Since(start);
  platform::RemoveFile(target.c_str());
  return ok ? took : -1;
}

// ---------------------------------------------------------------------------------
// --literal FOLDER EXPORT: the import and the index builds done by the library and
// then by the literal one-entry-at-a-time procedures, on the same extracted files.
// The literal import is the table object fed one exported record at a time. The
// literal builds are the tests' reference builder (tests/navdb_index/index_reference.h).

// The table object used one exported record at a time: looked up by its key, then
// replaced in place or inserted (moving every record behind it) without duplicates.
void LiteralImport(const char* exportPath, const ExportHeader& header) {
  std::string name = header.tableName;
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  DbTable table(name.c_str(), "r+b");
  int32_t size = header.recordSize;
  int32_t keyOffset = table.definition().fields[0].offset;
  FILE* in = platform::OpenFile(exportPath, "rb");
  if (in == nullptr || size <= 0) return;
  fseek(in, kExportHeaderSize, SEEK_SET);
  Bytes record(static_cast<size_t>(size)), scratch(static_cast<size_t>(size));
  for (int32_t i = 0; i < header.recordCount; ++i) {
    if (fread(record.data(), 1, record.size(), in) != record.size()) break;
    if (table.FindByKey(record.data() + keyOffset, scratch.data(), size)) {
      table.UpdateCurrent(record.data(), size);
    } else {
      table.Insert(record.data(), size, false);
    }
  }
  platform::CloseFile(in);
}

// The last declared field whose tag is `tag`, as the reference builder is given it.
index_reference::FieldDef FieldOf(const DbDefinition& definition, const char* tag) {
  index_reference::FieldDef found{tag, 0, 0, 0};
  for (int i = 0; i < definition.count && i < kMaxFields; ++i) {
    const DbField& field = definition.fields[i];
    if (memcmp(field.tag.text, tag, 4) == 0) {
      found = {std::string(field.tag.text, 4), field.offset, field.width, field.type};
    }
  }
  return found;
}

index_reference::Kind ReferenceKind(IndexKind kind) {
  switch (kind) {
    case IndexKind::kField:
      return index_reference::Kind::kField;
    case IndexKind::kPair:
      return index_reference::Kind::kPair;
    case IndexKind::kGrid:
      return index_reference::Kind::kGrid;
    case IndexKind::kVor:
      return index_reference::Kind::kVor;
    case IndexKind::kNdb:
      return index_reference::Kind::kNdb;
    case IndexKind::kFallback:
      return index_reference::Kind::kFallback;
    case IndexKind::kTypedGrid:
      return index_reference::Kind::kTypedGrid;
  }
  return index_reference::Kind::kField;
}

// One index file of the catalogue built by the reference builder from `dataFile`.
void LiteralBuild(const char* dataFile, const IndexFile& file) {
  DbDefinition definition;
  const std::string definitionPath = platform::NativePath(DefinitionPathBeside(dataFile).c_str());
  if (FILE* text = fopen(definitionPath.c_str(), "rt")) {
    ReadDefinition(text, &definition);
    fclose(text);
  }
  index_reference::Request request;
  request.kind = ReferenceKind(file.kind);
  const bool grid = file.kind == IndexKind::kGrid || file.kind == IndexKind::kTypedGrid;
  request.tag = grid ? "ltln" : file.field;
  request.first = FieldOf(definition, file.field);
  request.hasSecond = file.secondField[0] != '\0';
  if (request.hasSecond) request.second = FieldOf(definition, file.secondField);
  index_reference::ReferenceBuild(platform::NativePath(dataFile), platform::NativePath(file.path),
                                  request);
}

// A data or index file with its modified time cleared, for comparisons.
Bytes Untimed(const char* path) {
  return index_reference::WithoutTime(testing_files::ReadFile(platform::NativePath(path)));
}

int RunLiteral(const char* folder, const char* exportPath) {
  Opened run;
  DStringList names;
  char description[256] = {};
  if (!OpenRun(folder, exportPath, &run) ||
      !testing_files::Unpack(run.kind->archivePath, &names, description)) {
    printf("LITERAL failed=open\n");
    return 1;
  }
  const TableKind* layout = run.kind;
  const char* dataFile = layout->dataFile;
  const Bytes original = testing_files::ReadFile(platform::NativePath(dataFile));

  DexImporter importer;
  importer.SetDurableTables(false);  // as the import run sets it
  Clock::time_point start = Clock::now();
  importer.ImportDex(exportPath);
  double oursImport = Since(start);
  start = Clock::now();
  RebuildTableIndexes(*layout, &importer);
  double oursIndexes = Since(start);
  std::vector<Bytes> ours{Untimed(dataFile)};
  for (int i = 0; i < layout->indexCount; ++i) ours.push_back(Untimed(layout->indexes[i].path));

  testing_files::WriteFile(platform::NativePath(dataFile), original);
  for (int i = 0; i < layout->indexCount; ++i) platform::RemoveFile(layout->indexes[i].path);
  start = Clock::now();
  LiteralImport(exportPath, run.header);
  double literalImport = Since(start);
  start = Clock::now();
  for (int i = 0; i < layout->indexCount; ++i) LiteralBuild(dataFile, layout->indexes[i]);
  double literalIndexes = Since(start);
  std::vector<Bytes> literal{Untimed(dataFile)};
  for (int i = 0; i < layout->indexCount; ++i) literal.push_back(Untimed(layout->indexes[i].path));

  std::string differing;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != literal[i]) {
      differing +=
          i == 0 ? std::string(",") + dataFile : std::string(",") + layout->indexes[i - 1].path;
    }
  }
  printf(
      "LITERAL ours_import=%.6f ours_indexes=%.6f literal_import=%.6f literal_indexes=%.6f "
      "same=%d differing=%s\n",
      oursImport, oursIndexes, literalImport, literalIndexes, differing.empty() ? 1 : 0,
      differing.empty() ? "-" : differing.c_str() + 1);
  return 0;
}

// ---------------------------------------------------------------------------------
// The driver.

// One program to time: the built TESKAR, the earlier one, or either Windows build.
struct Program {
  std::string file;  // absolute path; empty: not measured
  bool wine = false;
  const char* Name() const { return wine ? "TESKAR.exe" : "TESKAR"; }
};

struct Options {
  std::string makeSample, sqliteCompare, self, work, wine;
  Program built, against, builtExe, againstExe;
  std::vector<long long> sizes{10000, 100000, 1000000};
  std::vector<std::string> tables{"waypoint", "obstruct", "airport"};
  std::vector<int> processors{0, 2};  // 0: all of them
  bool realAirports = true;
  int repeat = 3;
  bool keep = false;
  bool quick = false;
};

// Wall times and peaks of the runs of one program on one row.
struct Runs {
  std::vector<double> seconds;
  std::vector<double> peaks;  // bytes
  bool Measured() const { return !seconds.empty(); }
};

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Lowest(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::min_element(v.begin(), v.end());
}

double Highest(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

// What one processor count measures on a row.
struct Turns {
  Runs built, against, builtExe, againstExe;
  std::vector<double> floors;
};

struct Row {
  std::string table;
  long long scale = 0;  // 0: the real airports
  long long records = 0, recordsAfter = 0, exportBytes = 0, exportRecords = 0;
  long long archiveBytes = 0, newArchiveBytes = 0;
  std::map<int, Turns> turns;  // by processors, 0 for all
  double sqlite = NAN, sqliteLoad = NAN;
  long long sqliteRows = -1;
  std::string sqliteNote;
  double literalImport = NAN, literalIndexes = NAN, oursImport = NAN, oursIndexes = NAN;
  bool literalRun = false, literalSame = true;
  std::string literalDiffering;
};

Row MakeRow(const std::string& table, long long scale) {
  Row row;
  row.table = table;
  row.scale = scale;
  return row;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The installation folder make_sample wrote for `scale`, written on first use.
fs::path Installation(const Options& o, long long scale, bool* ok) {
  fs::path folder =
      fs::path(o.work) / (scale == 0 ? "install-real" : "install-" + std::to_string(scale));
  *ok = true;
  if (fs::exists(folder / "exports")) return folder;
  std::string tables = scale == 0 ? "airport" : "airport,waypoint,obstruct";
  std::string command = ShellQuote(o.makeSample) + " " + ShellQuote(folder.string()) +
                        (scale == 0 ? "" : " --scale " + std::to_string(scale)) +
                        " --export-fraction 0.1 --tables " + tables + " > " +
                        ShellQuote((fs::path(o.work) / "make_sample.out").string()) + " 2>&1";
  printf("  writing the installation of %s records...\n",
         scale == 0 ? "real-size airport" : std::to_string(scale).c_str());
  fflush(stdout);
  Clock::time_point start = Clock::now();
  *ok = std::system(command.c_str()) == 0;
  if (!*ok) {
    fprintf(stderr, "make_sample failed:\n%s\n",
            ReadText(fs::path(o.work) / "make_sample.out").c_str());
  } else {
    printf("  (written in %.1f s)\n", Since(start));
  }
  return folder;
}

// The base installation's archive of `table` ("system/waypoint.epd", any case).
fs::path ArchiveOf(const fs::path& install, const std::string& table) {
  for (const auto& entry : fs::directory_iterator(install / "system")) {
    if (Upper(entry.path().filename().string()) == Upper(table) + ".EPD") return entry.path();
  }
  return install / "system" / (table + ".epd");
}

// A fresh run folder: the table's archive copied, the airport archive that marks an
// installation linked when another table is imported, the export and `program`
// copied.
bool PrepareRun(const fs::path& run, const fs::path& install, const std::string& table,
                const Program* program) {
  std::error_code ec;
  fs::remove_all(run, ec);
  fs::create_directories(run / "system", ec);
  fs::create_directories(run / "exports", ec);
  fs::path archive = ArchiveOf(install, table);
  fs::copy_file(archive, run / "system" / archive.filename(), ec);
  if (ec) return false;
  if (table != "airport") {
    fs::path airport = ArchiveOf(install, "airport");
    fs::create_hard_link(airport, run / "system" / airport.filename(), ec);
    if (ec) fs::copy_file(airport, run / "system" / airport.filename(), ec);
    if (ec) return false;
  }
  // The floor reads the very file the import reads, whose name the import replaces.
  fs::create_hard_link(run / "system" / archive.filename(), run / "floor-source.epd", ec);
  if (ec) fs::copy_file(archive, run / "floor-source.epd", ec);
  if (ec) return false;
  std::string dex = table + "-fraction.dex";
  fs::copy_file(install / "exports" / dex, run / "exports" / dex, ec);
  if (ec) return false;
  if (program != nullptr) fs::copy_file(program->file, run / program->Name(), ec);
  // The copies go to disk now, not in the background of the measurement.
  return !ec && std::system("sync") == 0;
}

// `program` run once on a fresh copy, held to two processors when `processors` is 2;
// with `floor`, the floor measured right after it on the same files. False, with a
// message, when the import did not complete.
bool TimeOnce(const Options& o, const fs::path& install, Row* row, const Program& program,
              int processors, Runs* runs, std::vector<double>* floor) {
  const fs::path run = fs::path(o.work) / "run";
  const std::string dex = "exports/" + row->table + "-fraction.dex";
  if (!PrepareRun(run, install, row->table, &program)) {
    fprintf(stderr, "cannot prepare %s\n", run.string().c_str());
    return false;
  }
  std::vector<std::string> argv;
  if (processors == 2) argv = {"/usr/bin/taskset", "-c", "0,1"};
  if (program.wine) {
    argv.push_back(o.wine);
    argv.push_back(program.Name());
  } else {
    argv.push_back((run / program.Name()).string());
  }
  argv.push_back(dex);
  const fs::path outFile = fs::path(o.work) / "teskar.out";
  const bench_support::Measured m = bench_support::RunProgram(argv, run.string(), outFile.string());
  const std::string out = ReadText(outFile);
  if (!m.ok || out.find("Successfully completed") == std::string::npos) {
    fprintf(stderr, "%s failed on %s:\n%s\n", program.file.c_str(), dex.c_str(), out.c_str());
    return false;
  }
  runs->seconds.push_back(m.seconds);
  runs->peaks.push_back(static_cast<double>(m.peakKb) * 1024);
  const fs::path archive = ArchiveOf(run, row->table);
  row->newArchiveBytes = static_cast<long long>(fs::file_size(archive));
  if (floor != nullptr) {
    const double took = RunFloor((run / "floor-source.epd").string(), (run / "floor-out").string(),
                                 row->newArchiveBytes);
    if (took < 0) {
      fprintf(stderr, "the floor's copies failed in %s\n", run.string().c_str());
      return false;
    }
    floor->push_back(took);
  }
  return true;
}

bool MeasureRow(const Options& o, Row* row) {
  bool ok = true;
  fs::path install = Installation(o, row->scale, &ok);
  if (!ok) return false;
  fs::path run = fs::path(o.work) / "run";
  std::string dex = "exports/" + row->table + "-fraction.dex";
  row->exportBytes = static_cast<long long>(fs::file_size(install / dex));
  {
    std::ifstream in(install / dex, std::ios::binary);
    uint8_t bytes[kExportHeaderSize] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    row->exportRecords = ExportHeader::Decode(bytes).recordCount;
  }
  const TableKind* kind = TableKindByHeaderName((Upper(row->table) + ".DBD").c_str());
  const fs::path base = ArchiveOf(install, row->table);
  row->archiveBytes = static_cast<long long>(fs::file_size(base));
  row->records = SizesIn(base.string().c_str(), kind->dataFile).records;

  // End to end, each program in turn: the built one first in even rounds, the
  // earlier one first in odd rounds, so that neither always finds the disk busy with
  // the other's write-back.
  for (int processors : o.processors) {
    Turns& t = row->turns[processors];
    for (int r = 0; r < o.repeat; ++r) {
      std::vector<std::pair<const Program*, Runs*>> order = {{&o.built, &t.built}};
      if (!o.against.file.empty()) order.push_back({&o.against, &t.against});
      if (processors == 0) {
        if (!o.builtExe.file.empty()) order.push_back({&o.builtExe, &t.builtExe});
        if (!o.againstExe.file.empty()) order.push_back({&o.againstExe, &t.againstExe});
      }
      if (r % 2 == 1) std::reverse(order.begin(), order.end());
      for (const auto& [program, runs] : order) {
        std::vector<double>* floor = program == &o.built ? &t.floors : nullptr;
        if (!TimeOnce(o, install, row, *program, processors, runs, floor)) return false;
      }
    }
  }
  {
    const fs::path after = ArchiveOf(run, row->table);
    row->recordsAfter = SizesIn(after.string().c_str(), kind->dataFile).records;
  }

  // SQLite on the same records: one process, whatever the processors.
  {
    fs::path sqliteWork = fs::path(o.work) / "sqlite";
    fs::path sqliteOut = fs::path(o.work) / "sqlite.out";
    std::string command =
        ShellQuote(o.sqliteCompare) + " --archive " + ShellQuote(base.string()) + " --export " +
        ShellQuote((install / dex).string()) + " --work " + ShellQuote(sqliteWork.string()) +
        " --repeat " + std::to_string(o.repeat) + " > " + ShellQuote(sqliteOut.string()) + " 2>&1";
    int status = std::system(command.c_str());
    std::string out = ReadText(sqliteOut);
    auto values = ParseLine(out, "SQLITE");
    std::error_code ec;
    fs::remove_all(sqliteWork, ec);
    if (status != 0 || values.empty()) {
      fprintf(stderr, "sqlite_compare failed on %s:\n%s\n", dex.c_str(), out.c_str());
      return false;
    }
    if (values.count("unavailable") == 0) {
      row->sqlite = Number(values, "upsert");
      row->sqliteLoad = Number(values, "load");
      row->sqliteRows = static_cast<long long>(Number(values, "rows_after", -1));
    } else {
      row->sqliteNote = "sqlite3 not installed";
    }
  }

  // The literal procedures, at 10,000 records.
  if (row->scale == 10000) {
    if (!PrepareRun(run, install, row->table, nullptr)) return false;
    fs::path literalOut = fs::path(o.work) / "literal.out";
    std::string command = ShellQuote(o.self) + " --literal " + ShellQuote(run.string()) + " " +
                          dex + " > " + ShellQuote(literalOut.string()) + " 2>&1";
    int status = std::system(command.c_str());
    std::string out = ReadText(literalOut);
    auto values = ParseLine(out, "LITERAL");
    if (status != 0 || values.empty() || values.count("failed") != 0) {
      fprintf(stderr, "the literal run failed on %s:\n%s\n", dex.c_str(), out.c_str());
      return false;
    }
    row->literalRun = true;
    row->oursImport = Number(values, "ours_import");
    row->oursIndexes = Number(values, "ours_indexes");
    row->literalImport = Number(values, "literal_import");
    row->literalIndexes = Number(values, "literal_indexes");
    row->literalSame = values["same"] == "1";
    row->literalDiffering = values["differing"];
  }
  std::error_code ec;
  fs::remove_all(run, ec);
  return true;
}

std::string Fixed(double v, int decimals) {
  if (std::isnan(v)) return "-";
  char text[32];
  snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string Ratio(double v) { return std::isnan(v) || std::isinf(v) ? "-" : Fixed(v, 2) + "x"; }

std::string Megabytes(double bytes) { return Fixed(bytes / 1048576.0, 1); }

std::string Label(const Row& row) { return row.table + (row.scale == 0 ? " (real)" : ""); }

const char* ProcessorsLabel(int processors) { return processors == 2 ? "2" : "all"; }

// "median (lowest-highest)" of a program's runs.
std::string Spread(const Runs& runs) {
  if (!runs.Measured()) return "-";
  return Fixed(Median(runs.seconds), 3) + " (" + Fixed(Lowest(runs.seconds), 3) + "-" +
         Fixed(Highest(runs.seconds), 3) + ")";
}

void PrintRows(const std::vector<Row>& rows, const Options& o) {
  printf(
      "\nEnd to end: TESKAR run as a whole in the installation folder, an export of a tenth\n"
      "of the table (half new keys, half changed records). Seconds, medians of the runs.\n");
  for (int processors : o.processors) {
    printf("\n%s processors%s:\n", ProcessorsLabel(processors),
           processors == 2 ? " (taskset -c 0,1)" : "");
    printf("%-16s %9s %9s %9s %9s %9s %9s %10s %9s %8s\n", "table", "records", "archive MB",
           "TESKAR s", "lowest s", "peak MB", "floor s", "ours/floor", "SQLite s", "SQL/ours");
    for (const Row& r : rows) {
      auto found = r.turns.find(processors);
      if (found == r.turns.end()) continue;
      const Turns& t = found->second;
      const double wall = Median(t.built.seconds);
      const double floor = Median(t.floors);
      printf("%-16s %9lld %9.1f %9.3f %9.3f %9s %9.3f %10s %9s %8s\n", Label(r).c_str(), r.records,
             r.archiveBytes / 1048576.0, wall, Lowest(t.built.seconds),
             Megabytes(Median(t.built.peaks)).c_str(), floor, Ratio(wall / floor).c_str(),
             Fixed(r.sqlite, 3).c_str(), Ratio(r.sqlite / wall).c_str());
    }
  }
  printf(
      "\n  peak MB: the median of the runs' maximum resident sets; floor: one read of the old\n"
      "  archive and one flushed write of the new archive's size (median); SQL/ours:\n"
      "  SQLite's time over TESKAR's.\n");

  if (!o.against.file.empty()) {
    printf(
        "\nHead to head, the two programs taking turns on copies of the same installation\n"
        "(seconds, median and lowest-highest; peak MB, medians):\n  built:   %s\n  earlier: "
        "%s\n",
        o.built.file.c_str(), o.against.file.c_str());
    printf("%-16s %9s %5s %22s %22s %9s %9s %9s\n", "table", "records", "procs", "built", "earlier",
           "built/ear", "peak MB", "earlier");
    for (int processors : o.processors) {
      for (const Row& r : rows) {
        auto found = r.turns.find(processors);
        if (found == r.turns.end()) continue;
        const Turns& t = found->second;
        printf("%-16s %9lld %5s %22s %22s %9s %9s %9s\n", Label(r).c_str(), r.records,
               ProcessorsLabel(processors), Spread(t.built).c_str(), Spread(t.against).c_str(),
               Ratio(Median(t.built.seconds) / Median(t.against.seconds)).c_str(),
               Megabytes(Median(t.built.peaks)).c_str(),
               Megabytes(Median(t.against.peaks)).c_str());
      }
    }
  }

  if (!o.builtExe.file.empty()) {
    printf(
        "\nTESKAR.exe under Wine, all processors: what an import adds to the same program's\n"
        "import of 1,000 records (the 10,000-record installation), against the floor\n"
        "(seconds, medians; peak MB of the process Wine runs it in):\n  built:   %s\n",
        o.builtExe.file.c_str());
    if (!o.againstExe.file.empty()) printf("  earlier: %s\n", o.againstExe.file.c_str());
    printf("%-16s %9s %9s %9s %9s %9s %10s %9s %9s %9s\n", "table", "records", "exe s", "added s",
           "floor s", "add/floor", "peak MB", "earlier s", "added s", "peak MB");
    for (const Row& r : rows) {
      auto found = r.turns.find(0);
      if (found == r.turns.end() || !found->second.builtExe.Measured()) continue;
      const Turns& t = found->second;
      double base = NAN, baseAgainst = NAN;
      for (const Row& b : rows) {
        if (b.table != r.table || b.scale != 10000 || b.turns.count(0) == 0) continue;
        base = Median(b.turns.at(0).builtExe.seconds);
        baseAgainst = Median(b.turns.at(0).againstExe.seconds);
      }
      // The 1,000-record import is the base itself, and the real airports are a table
      // of another size: neither is judged by what it adds.
      if (r.scale <= 10000) base = baseAgainst = NAN;
      const double exe = Median(t.builtExe.seconds);
      const double earlier = Median(t.againstExe.seconds);
      printf("%-16s %9lld %9.3f %9s %9.3f %9s %10s %9s %9s %9s\n", Label(r).c_str(), r.records, exe,
             Fixed(exe - base, 3).c_str(), Median(t.floors),
             Ratio((exe - base) / Median(t.floors)).c_str(),
             Megabytes(Median(t.builtExe.peaks)).c_str(), Fixed(earlier, 3).c_str(),
             Fixed(earlier - baseAgainst, 3).c_str(),
             Megabytes(Median(t.againstExe.peaks)).c_str());
    }
  }

  bool anySqlite = false;
  for (const Row& r : rows) anySqlite = anySqlite || !std::isnan(r.sqlite) || !r.sqliteNote.empty();
  if (anySqlite) {
    printf(
        "\nSQLite (same table clustered by its key, one index per index file on the same\n"
        "fields and filters; the export upserted by key in one transaction):\n");
    for (const Row& r : rows) {
      if (!r.sqliteNote.empty()) {
        printf("  %-16s %9lld  %s\n", Label(r).c_str(), r.records, r.sqliteNote.c_str());
      } else {
        printf("  %-16s %9lld  load %s s  upsert %s s  rows after %lld (ours %lld)\n",
               Label(r).c_str(), r.records, Fixed(r.sqliteLoad, 3).c_str(),
               Fixed(r.sqlite, 3).c_str(), r.sqliteRows, r.recordsAfter);
      }
    }
  }

  bool anyLiteral = false;
  for (const Row& r : rows) anyLiteral = anyLiteral || r.literalRun;
  if (anyLiteral) {
    printf("\nLiteral one-at-a-time procedures against the library, same files:\n");
    for (const Row& r : rows) {
      if (!r.literalRun) continue;
      printf("  %-16s %9lld  import %s s vs %s s = %s   indexes %s s vs %s s = %s   %s\n",
             Label(r).c_str(), r.records, Fixed(r.literalImport, 3).c_str(),
             Fixed(r.oursImport, 4).c_str(), Ratio(r.literalImport / r.oursImport).c_str(),
             Fixed(r.literalIndexes, 3).c_str(), Fixed(r.oursIndexes, 4).c_str(),
             Ratio(r.literalIndexes / r.oursIndexes).c_str(),
             r.literalSame ? "same bytes" : ("DIFFERENT: " + r.literalDiffering).c_str());
    }
  }
}

// The peak resident memory of the earlier, file-based import at 1,000,000 records,
// the lowest and highest median of three runs before the one pass
// (docs/benchmarks.md), for
// runs without an earlier program to hold the built one to.
struct EarlierPeak {
  const char* table;
  int processors;          // 0: all
  bool wine;               // TESKAR.exe
  double lowest, highest;  // MB
};
const EarlierPeak kEarlierPeaks[] = {
    {"waypoint", 0, false, 78.2, 80.5},  {"waypoint", 2, false, 46.8, 51.1},
    {"airport", 0, false, 161.5, 162.7}, {"airport", 2, false, 120.9, 121.0},
    {"waypoint", 0, true, 90.0, 94.1},   {"airport", 0, true, 134.9, 139.1}};

// The earlier figure for a table, processors and build; null when there is none.
const EarlierPeak* EarlierPeakOf(const std::string& table, int processors, bool wine) {
  for (const EarlierPeak& e : kEarlierPeaks) {
    if (table == e.table && processors == e.processors && wine == e.wine) return &e;
  }
  return nullptr;
}

// Prints each goal per table.
void PrintGoals(const std::vector<Row>& rows, const Options& o) {
  auto find = [&rows](const std::string& table, long long scale) -> const Row* {
    for (const Row& r : rows) {
      if (r.table == table && r.scale == scale) return &r;
    }
    return nullptr;
  };
  int missed = 0;
  auto verdict = [&missed](bool holds) {
    if (!holds) ++missed;
    return holds ? "holds" : "MISSED";
  };
  printf("\nGoals at 1,000,000 records (printed, not asserted; medians):\n");
  printf("  1. end to end at most 2.0x the I/O floor on all processors\n");
  printf("  2. at least 30%% faster than the earlier TESKAR head to head on two processors\n");
  printf(
      "  3. TESKAR.exe under Wine: what it adds to its 1,000-record import at most 3x the floor\n");
  printf("  4. SQLite at least 10x slower on waypoints, on every processor count\n");
  printf("  5. time from 100,000 to 1,000,000 records grows at most 10x\n");
  printf(
      "  6. peak memory no higher than the earlier import's at each processor count, both\n"
      "     builds (head to head; else against its figures before the one pass)\n");
  for (const std::string& table : o.tables) {
    const Row* big = find(table, 1000000);
    const Row* mid = find(table, 100000);
    const Row* small = find(table, 10000);
    if (big == nullptr) {
      printf("  %-9s not measured (no 1,000,000-record run)\n", table.c_str());
      continue;
    }
    for (int processors : o.processors) {
      const Turns& t = big->turns.at(processors);
      const char* p = ProcessorsLabel(processors);
      const double wall = Median(t.built.seconds);
      const double x = wall / Median(t.floors);
      if (processors == 0) {
        printf("  %-9s 1. %s the floor: %s\n", table.c_str(), Ratio(x).c_str(), verdict(x <= 2.0));
      } else {
        printf("  %-9s    on %s processors %s the floor (no goal)\n", table.c_str(), p,
               Ratio(x).c_str());
      }
      if (t.against.Measured()) {
        const double gain = 1 - wall / Median(t.against.seconds);
        if (processors == 2) {
          printf("  %-9s 2. %s%% faster than the earlier one: %s\n", table.c_str(),
                 Fixed(gain * 100, 0).c_str(), verdict(gain >= 0.3));
        } else {
          printf("  %-9s    on all processors %s%% faster than the earlier one (no goal)\n",
                 table.c_str(), Fixed(gain * 100, 0).c_str());
        }
      }
      if (table == "waypoint" && !std::isnan(big->sqlite)) {
        const double s = big->sqlite / wall;
        printf("  %-9s 4. on %s processors SQLite takes %s ours: %s\n", table.c_str(), p,
               Ratio(s).c_str(), verdict(s >= 10));
      }
      if (mid != nullptr && mid->turns.count(processors) != 0) {
        const double g = wall / Median(mid->turns.at(processors).built.seconds);
        printf("  %-9s 5. on %s processors grows %s: %s\n", table.c_str(), p, Ratio(g).c_str(),
               verdict(g <= 10));
      }
      const double peak = Median(t.built.peaks) / 1048576.0;
      if (t.against.Measured()) {
        const double earlier = Median(t.against.peaks) / 1048576.0;
        printf("  %-9s 6. on %s processors peak %s MB, the earlier one %s MB: %s\n", table.c_str(),
               p, Fixed(peak, 1).c_str(), Fixed(earlier, 1).c_str(), verdict(peak <= earlier));
      } else {
        if (const EarlierPeak* e = EarlierPeakOf(table, processors, false)) {
          printf("  %-9s 6. on %s processors peak %s MB, before the one pass %.1f-%.1f MB: %s\n",
                 table.c_str(), p, Fixed(peak, 1).c_str(), e->lowest, e->highest,
                 verdict(peak <= e->highest));
        }
      }
    }
    const auto all = big->turns.find(0);
    if (all != big->turns.end() && all->second.builtExe.Measured()) {
      const Turns& t = all->second;
      if (small != nullptr && small->turns.at(0).builtExe.Measured()) {
        const double added =
            Median(t.builtExe.seconds) - Median(small->turns.at(0).builtExe.seconds);
        const double x = added / Median(t.floors);
        printf("  %-9s 3. TESKAR.exe adds %s s, %s the floor: %s\n", table.c_str(),
               Fixed(added, 3).c_str(), Ratio(x).c_str(), verdict(x <= 3));
      }
      const double peak = Median(t.builtExe.peaks) / 1048576.0;
      if (t.againstExe.Measured()) {
        const double earlier = Median(t.againstExe.peaks) / 1048576.0;
        printf("  %-9s 6. TESKAR.exe peak %s MB, the earlier one %s MB: %s\n", table.c_str(),
               Fixed(peak, 1).c_str(), Fixed(earlier, 1).c_str(), verdict(peak <= earlier));
      } else if (const EarlierPeak* e = EarlierPeakOf(table, 0, true)) {
        printf("  %-9s 6. TESKAR.exe peak %s MB, before the one pass %.1f-%.1f MB: %s\n",
               table.c_str(), Fixed(peak, 1).c_str(), e->lowest, e->highest,
               verdict(peak <= e->highest));
      }
    }
  }
  printf("  %d goal figure%s missed.\n", missed, missed == 1 ? "" : "s");
}

const char kUsage[] =
    "usage: pipeline_bench --teskar FILE --make-sample FILE --sqlite-compare FILE\n"
    "                      [--against FILE] [--teskar-exe FILE] [--against-exe FILE]\n"
    "                      [--quick] [--sizes N,N,...] [--tables t,t,...] [--processors all,2]\n"
    "                      [--repeat N] [--work DIR] [--keep]\n"
    "  --against      an earlier TESKAR, timed head to head with the built one\n"
    "  --teskar-exe   TESKAR.exe, timed under Wine on all processors (--against-exe: an\n"
    "                 earlier TESKAR.exe beside it)\n"
    "  --quick        10,000 records only, one run each, all processors (the check that\n"
    "                 keeps the suite alive)\n"
    "  --sizes        installation sizes (default 10000,100000,1000000)\n"
    "  --tables       of waypoint, obstruct, airport (default all three)\n"
    "  --processors   all, 2 (taskset -c 0,1) or both (default all,2)\n"
    "  --repeat       runs per measurement and program, the median counts (default 3)\n"
    "  --work         scratch folder (default a fresh one under the temporary folder)\n"
    "  --keep         keep the scratch folder and its installations\n";

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream s(list);
  std::string item;
  while (std::getline(s, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// The bench's own Wine prefix, kept from run to run: making one takes Wine most of
// a minute.
constexpr char kWinePrefix[] = "/tmp/teskar-bench-prefix";

// The `wine` command's path from PATH, or "".
std::string FindWine() {
  const char* path = getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    fs::path candidate = fs::path(folder.empty() ? "." : folder) / "wine";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

int Drive(int argc, char** argv) {
  Options o;
  o.self = fs::absolute(argv[0]).string();
  fs::path own = fs::path(o.self).parent_path();
  o.built.file = (own.parent_path() / "TESKAR").string();
  o.makeSample = (own.parent_path() / "sample" / "make_sample").string();
  o.sqliteCompare = (own / "sqlite_compare").string();
  o.builtExe.wine = o.againstExe.wine = true;
  bool sizesGiven = false, processorsGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool value = i + 1 < argc;
    if (arg == "--teskar" && value) {
      o.built.file = argv[++i];
    } else if (arg == "--against" && value) {
      o.against.file = argv[++i];
    } else if (arg == "--teskar-exe" && value) {
      o.builtExe.file = argv[++i];
    } else if (arg == "--against-exe" && value) {
      o.againstExe.file = argv[++i];
    } else if (arg == "--make-sample" && value) {
      o.makeSample = argv[++i];
    } else if (arg == "--sqlite-compare" && value) {
      o.sqliteCompare = argv[++i];
    } else if (arg == "--quick") {
      o.quick = true;
    } else if (arg == "--sizes" && value) {
      o.sizes.clear();
      for (const std::string& s : Split(argv[++i])) o.sizes.push_back(std::atoll(s.c_str()));
      sizesGiven = true;
    } else if (arg == "--tables" && value) {
      o.tables = Split(argv[++i]);
    } else if (arg == "--processors" && value) {
      o.processors.clear();
      for (const std::string& s : Split(argv[++i])) {
        if (s != "all" && s != "2") {
          fputs(kUsage, stderr);
          return 2;
        }
        o.processors.push_back(s == "2" ? 2 : 0);
      }
      processorsGiven = true;
    } else if (arg == "--repeat" && value) {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--work" && value) {
      o.work = argv[++i];
    } else if (arg == "--keep") {
      o.keep = true;
    } else {
      fputs(kUsage, stderr);
      return 2;
    }
  }
  for (const std::string& t : o.tables) {
    if (t != "waypoint" && t != "obstruct" && t != "airport") {
      fputs(kUsage, stderr);
      return 2;
    }
  }
  if (o.processors.empty()) {
    fputs(kUsage, stderr);
    return 2;
  }
  if (o.quick) {
    if (!sizesGiven) o.sizes = {10000};
    if (!processorsGiven) o.processors = {0};
    o.realAirports = false;
    o.repeat = 1;
  }
  for (std::string* tool : {&o.built.file, &o.makeSample, &o.sqliteCompare, &o.against.file,
                            &o.builtExe.file, &o.againstExe.file}) {
    if (tool->empty()) continue;
    *tool = fs::absolute(*tool).string();
    if (!fs::exists(*tool)) {
      fprintf(stderr, "pipeline_bench: %s is missing; build it first (scripts/bench does)\n",
              tool->c_str());
      return 1;
    }
  }
  if (std::find(o.processors.begin(), o.processors.end(), 2) != o.processors.end() &&
      access("/usr/bin/taskset", X_OK) != 0) {
    printf("note: /usr/bin/taskset is missing (Debian package util-linux): all processors only\n");
    o.processors = {0};
  }
  if (!o.builtExe.file.empty() || !o.againstExe.file.empty()) {
    o.wine = FindWine();
    if (o.wine.empty()) {
      printf("note: wine is not installed; TESKAR.exe is left out\n");
      o.builtExe.file.clear();
      o.againstExe.file.clear();
    } else if (o.builtExe.file.empty()) {
      o.builtExe = o.againstExe;  // an earlier TESKAR.exe alone is measured as the one
      o.againstExe.file.clear();
    }
  }
  bool ownWork = o.work.empty();
  if (ownWork) {
    o.work =
        (fs::temp_directory_path() / ("teskar-bench-" + std::to_string(std::random_device()())))
            .string();
  }
  o.work = fs::absolute(o.work).string();
  std::error_code ec;
  fs::create_directories(o.work, ec);

  printf("TESKAR import benchmark%s: %s\n", o.quick ? " (quick)" : "", o.built.file.c_str());
  printf("scratch folder %s; %d run%s per measurement and program\n", o.work.c_str(), o.repeat,
         o.repeat == 1 ? "" : "s");
  fflush(stdout);
  bool ownPrefix = false;
  if (!o.builtExe.file.empty()) {
    // A Wine prefix of the bench's own unless WINEPREFIX names one, its server kept
    // running across the runs, and set up by one untimed run of each program.
    ownPrefix = getenv("WINEPREFIX") == nullptr;
    if (ownPrefix) setenv("WINEPREFIX", kWinePrefix, 1);
    setenv("WINEDEBUG", "-all", 1);
    // The server stays two minutes after its last program (longer than the native
    // runs and SQLite take between two rows), not for ever: in a prefix the caller
    // named it must end by itself.
    std::string server = "wineserver -p120 >/dev/null 2>&1";
    std::system(server.c_str());
    bool ok = true;
    fs::path install = Installation(o, 10000, &ok);
    for (const Program* p : {&o.builtExe, &o.againstExe}) {
      if (p->file.empty() || !ok) continue;
      Row warm = MakeRow(o.tables.front(), 10000);
      Runs runs;
      ok = TimeOnce(o, install, &warm, *p, 0, &runs, nullptr);
    }
    if (!ok) return 1;
  }

  std::vector<Row> rows;
  if (o.realAirports && std::find(o.tables.begin(), o.tables.end(), "airport") != o.tables.end()) {
    rows.push_back(MakeRow("airport", 0));
  }
  for (long long n : o.sizes) {
    for (const std::string& t : o.tables) rows.push_back(MakeRow(t, n));
  }
  bool failed = false;
  size_t measured = 0;
  for (Row& row : rows) {
    printf("  measuring %s at %s...\n", row.table.c_str(),
           row.scale == 0 ? "real size" : std::to_string(row.scale).c_str());
    fflush(stdout);
    if (!MeasureRow(o, &row)) {
      failed = true;
      break;
    }
    ++measured;
    if (row.literalRun && !row.literalSame) failed = true;
    if (row.sqliteRows >= 0 && row.sqliteRows != row.recordsAfter) failed = true;
  }
  // The server of a prefix the caller named is the caller's to end.
  if (ownPrefix) std::system("wineserver -k >/dev/null 2>&1");
  rows.resize(measured);
  if (!rows.empty()) {
    PrintRows(rows, o);
    PrintGoals(rows, o);
  }
  for (const Row& r : rows) {
    if (r.literalRun && !r.literalSame) {
      printf("FAULT: %s: the library's files differ from the literal procedures' (%s)\n",
             Label(r).c_str(), r.literalDiffering.c_str());
    }
    if (r.sqliteRows >= 0 && r.sqliteRows != r.recordsAfter) {
      printf("FAULT: %s: SQLite ends with %lld records, the import with %lld: not the same work\n",
             Label(r).c_str(), r.sqliteRows, r.recordsAfter);
    }
  }
  if (ownWork && !o.keep) fs::remove_all(o.work, ec);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--literal") == 0) return RunLiteral(argv[2], argv[3]);
  return Drive(argc, argv);
}
