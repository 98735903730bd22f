// The import end to end, at growing sizes, beside what else the same work could
// cost. make_sample writes each installation: airports at their real size, then
// waypoints, obstructions and airports at 10,000, 100,000 and 1,000,000 records.
// An export of a tenth of the table, half new keys and half changed records, is
// imported by the real TESKAR copied into the installation. Its wall time and peak
// memory are the figures the goals are judged on. The same import is
// then made by the library's import run (ImportRun) in a process of its own, timed
// phase by phase from the steps it reports, and set beside
//   - the I/O floor: reading the archive once and writing the extracted files, the
//     index files and the new archive once (flushed to disk, as the import flushes
//     its archive), as plain copies of the same byte counts;
//   - SQLite doing the same work on the same records (sqlite_compare);
//   - at 10,000 records, the literal one-entry-at-a-time procedures: the table
//     object's lookup and insertion per exported record, and each index built by
//     the tests' reference builder, inserting entry after entry into the sorted file
//     on disk. Their result must be the library's, byte for byte.
// Goals are printed, never asserted: a missed goal leaves the exit status 0. A
// failed import, a result that differs from the literal procedures or an SQLite
// table that ends with another record count is a fault, and exits 1.
//
// The program is its own helper: "--phases" and "--literal" run one measurement in
// the process they start, so that each process's high-water mark is its own.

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
#include "bench/support/peak_memory.h"
#include "foundation/dstring_list.h"
#include "foundation/report.h"
#include "import/import_run.h"
#include "navdb/db_definition.h"
#include "navdb/db_file_header.h"
#include "navdb/db_table.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "navdb/table_names.h"
#include "navdb/table_rebuild.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/stream_io.h"
#include "tests/navdb_index/index_reference.h"
#include "tests/support/test_files.h"
#include "tests/support/unpack.h"

using namespace teskar;

namespace fs = std::filesystem;
using testing_files::ShellQuote;

using bench_support::PeakResident;

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The steps the library reports, with the time each was reported; the rebuilds
// report one before each index, which is how their builds are told apart.
struct Step {
  std::string text;
  Clock::time_point at;
};
std::vector<Step> g_steps;

}  // namespace

// The run's reports, as the console program's but silent: the phases are timed from
// the moment the export opened (the run's heading) to the moment the run returned.
namespace {
Clock::time_point g_runStarted;
Clock::time_point g_runCompleted;

class TimingReporter final : public Reporter {
 public:
  void ReportStep(const char* text) override { g_steps.push_back({text, Clock::now()}); }
  void ReportProgress(const char*) override {}
  void ReportHeading(const char*) override { g_runStarted = Clock::now(); }
  void ShowWarning(const char*) override {}
};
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
    if (file != nullptr && platform::ReadFileAt(file, entry.Offset(), bytes, sizeof bytes) == sizeof bytes) {
      sizes.records = DbFileHeader::Decode(bytes).count;
    }
    if (file != nullptr) platform::CloseFile(file);
  }
  return sizes;
}

// ---------------------------------------------------------------------------------
// The I/O floor: the same bytes moved by plain copies, in pieces.

struct FloorBytes {
  int64_t archive = 0;             // the archive read
  std::vector<int64_t> extracted;  // each extracted file written
  std::vector<int64_t> indexes;    // each index file written
  int64_t newArchive = 0;          // the new archive written and flushed
};

bool WriteFilled(const char* path, int64_t size, const uint8_t* piece, bool flush) {
  FILE* out = platform::OpenFile(path, "wb");
  if (out == nullptr) return false;
  bool ok = true;
  for (int64_t left = size; ok && left > 0; left -= static_cast<int64_t>(kPiece)) {
    ok = platform::WriteFile(out, piece, static_cast<size_t>(std::min<int64_t>(left, kPiece)));
  }
  if (flush) ok = platform::FlushFile(out) && ok;
  return platform::CloseFile(out) && ok;
}

struct FloorTimes {
  double extract = -1;  // the archive read, the extracted files written
  double indexes = -1;  // the index files written
  double archive = -1;  // the new archive written and flushed
  double Total() const { return extract + indexes + archive; }
};

// The times of its three steps; negative when a copy failed.
FloorTimes RunFloor(const char* archivePath, const FloorBytes& bytes) {
  platform::MakeFolder("floor");
  std::vector<std::string> written;
  auto name = [&written](const char* what) {
    written.push_back("floor\\" + std::string(what) + std::to_string(written.size()));
    return written.back().c_str();
  };
  std::vector<uint8_t> piece(kPiece);
  bool ok = true;
  Clock::time_point start = Clock::now();

  // The archive is read once; its entries' bytes go to the extracted files in turn,
  // the directory before them is read and dropped.
  FILE* in = platform::OpenFile(archivePath, "rb");
  ok = in != nullptr;
  int64_t entryBytes = 0;
  for (int64_t size : bytes.extracted) entryBytes += size;
  int64_t skip = std::max<int64_t>(0, bytes.archive - entryBytes);
  while (ok && skip > 0) {
    size_t got = fread(piece.data(), 1, static_cast<size_t>(std::min<int64_t>(skip, kPiece)), in);
    if (got == 0) break;
    skip -= static_cast<int64_t>(got);
  }
  for (size_t i = 0; ok && i < bytes.extracted.size(); ++i) {
    FILE* out = platform::OpenFile(name("x"), "wb");
    ok = out != nullptr;
    for (int64_t left = bytes.extracted[i]; ok && left > 0;) {
      size_t got = fread(piece.data(), 1, static_cast<size_t>(std::min<int64_t>(left, kPiece)), in);
      if (got == 0) break;
      ok = platform::WriteFile(out, piece.data(), got);
      left -= static_cast<int64_t>(got);
    }
    if (out != nullptr) ok = platform::CloseFile(out) && ok;
  }
  if (in != nullptr) platform::CloseFile(in);
  FloorTimes times;
  times.extract = Since(start);
  start = Clock::now();
  for (size_t i = 0; ok && i < bytes.indexes.size(); ++i) {
    ok = WriteFilled(name("i"), bytes.indexes[i], piece.data(), false);
  }
  times.indexes = Since(start);
  start = Clock::now();
  ok = ok && WriteFilled(name("a"), bytes.newArchive, piece.data(), true);
  times.archive = Since(start);

  for (const std::string& path : written) platform::RemoveFile(path.c_str());
  if (!ok) times.extract = times.indexes = times.archive = -1;
  return times;
}

// ---------------------------------------------------------------------------------
// --phases FOLDER EXPORT SOURCE: the import run itself (ImportRun, as TESKAR makes
// it), its phases timed from the steps it reports. The phases are extract (with the
// size check), import (with the deletion of the old index files), each index build,
// and pack (with the deletion of the extracted files). Then the I/O floor of the
// same byte counts, reading SOURCE: the archive as it was before the import.

double Between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

int RunPhases(const char* folder, const char* exportPath, const char* baseArchive) {
  std::string base = fs::absolute(baseArchive).string();
  platform::RetainFreedMemory();  // as the programs set it
  Opened run;
  if (!OpenRun(folder, exportPath, &run)) {
    printf("PHASES failed=open\n");
    return 1;
  }
  const TableKind* layout = run.kind;
  const ArchiveSizes before = SizesIn(base.c_str(), layout->dataFile);
  g_steps.clear();
  TimingReporter reporter;
  const RunResult result = ImportRun(exportPath, &reporter);
  g_runCompleted = Clock::now();
  if (result.outcome == RunResult::kFailed || result.outcome == RunResult::kCheckFailed) {
    printf("ERROR: %s\n\n", result.text.c_str());
    return 1;
  }
  const bool completed = result.outcome == RunResult::kCompleted;
  // The steps: extracting, importing, one per index file, packing.
  const size_t indexes = static_cast<size_t>(layout->indexCount);
  if (!completed || g_steps.size() != indexes + 3) {
    printf("PHASES failed=run\n");
    return 1;
  }
  const int64_t peak = PeakResident();
  const double extract = Between(g_runStarted, g_steps[1].at);
  const double import = Between(g_steps[1].at, g_steps[2].at);
  const double pack = Between(g_steps.back().at, g_runCompleted);
  std::string words;
  for (size_t i = 0; i < indexes; ++i) {
    // Named after the file it writes: the obstruction rebuild's message names another.
    char word[96];
    snprintf(word, sizeof word, " index%zu:%s=%.6f", i, layout->indexes[i].path + 9,
             Between(g_steps[2 + i].at, g_steps[3 + i].at));
    words += word;
  }

  // Not timed: what the floor and the figures need to know of the result.
  const ArchiveSizes after = SizesIn(layout->archivePath, layout->dataFile);
  FloorBytes floor;
  floor.archive = platform::FileSize(base.c_str());
  for (const auto& entry : before.entries) floor.extracted.push_back(entry.second);
  int64_t largest = 0;
  for (const auto& entry : after.entries) largest = std::max(largest, entry.second);
  for (size_t i = 0; i < indexes; ++i) {
    auto found = after.entries.find(layout->indexes[i].path);
    floor.indexes.push_back(found != after.entries.end() ? found->second : 0);
  }
  floor.newArchive = platform::FileSize(layout->archivePath + 2);  // without ".\"
  FloorTimes floorTimes = RunFloor(base.c_str(), floor);
  int64_t floorBytes = floor.archive + floor.newArchive;
  for (int64_t b : floor.extracted) floorBytes += b;
  for (int64_t b : floor.indexes) floorBytes += b;

  printf(
      "PHASES before=%d after=%d extract=%.6f import=%.6f pack=%.6f peak=%lld largest=%lld "
      "floor=%.6f floor_extract=%.6f floor_indexes=%.6f floor_archive=%.6f floor_bytes=%lld%s\n",
      before.records, after.records, extract, import, pack, static_cast<long long>(peak),
      static_cast<long long>(largest), floorTimes.Total(), floorTimes.extract, floorTimes.indexes,
      floorTimes.archive, static_cast<long long>(floorBytes), words.c_str());
  return floorTimes.extract < 0 ? 1 : 0;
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

struct Options {
  std::string teskar, makeSample, sqliteCompare, self, work;
  std::vector<long long> sizes{10000, 100000, 1000000};
  std::vector<std::string> tables{"waypoint", "obstruct", "airport"};
  bool realAirports = true;
  int repeat = 3;
  bool keep = false;
  bool quick = false;
};

struct Row {
  std::string table;
  long long scale = 0;  // 0: the real airports
  long long records = 0, recordsAfter = 0, exportBytes = 0, exportRecords = 0;
  double wall = NAN;     // TESKAR, best of the repeats
  double peak = NAN;     // TESKAR's maximum resident set, bytes
  double libPeak = NAN;  // the phases process's high-water mark
  double largest = NAN;  // the largest table file
  double floor = NAN;
  double floorBytes = NAN;
  double floorExtract = NAN, floorIndexes = NAN, floorArchive = NAN;  // of the fastest floor
  std::map<std::string, std::string> phases;                          // of the fastest phases run
  double phaseSum = NAN;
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
// installation linked when another table is imported, the export copied.
bool PrepareRun(const fs::path& run, const fs::path& install, const std::string& table,
                bool withProgram, const Options& o) {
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
  if (withProgram) fs::copy_file(o.teskar, run / "TESKAR", ec);
  // The copies go to disk now, not in the background of the measurement.
  return !ec && std::system("sync") == 0;
}

bool MeasureRow(const Options& o, Row* row, bool haveTime, bool haveSqlite) {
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
  fs::path timeFile = fs::path(o.work) / "time.out";
  fs::path outFile = fs::path(o.work) / "teskar.out";

  // End to end: the real program in the installation folder.
  for (int r = 0; r < o.repeat; ++r) {
    if (!PrepareRun(run, install, row->table, true, o)) {
      fprintf(stderr, "cannot prepare %s\n", run.string().c_str());
      return false;
    }
    std::string command =
        "cd " + ShellQuote(run.string()) + " && " +
        (haveTime ? "/usr/bin/time -v -o " + ShellQuote(timeFile.string()) + " " : "") +
        "./TESKAR " + dex + " > " + ShellQuote(outFile.string()) + " 2>&1";
    Clock::time_point start = Clock::now();
    int status = std::system(command.c_str());
    double took = Since(start);
    std::string out = ReadText(outFile);
    if (status != 0 || out.find("Successfully completed") == std::string::npos) {
      fprintf(stderr, "TESKAR failed on %s (status %d):\n%s\n", dex.c_str(), status, out.c_str());
      return false;
    }
    row->wall = std::isnan(row->wall) ? took : std::min(row->wall, took);
    if (haveTime) {
      std::string t = ReadText(timeFile);
      size_t at = t.find("Maximum resident set size (kbytes):");
      if (at != std::string::npos) {
        double peak = std::atof(t.c_str() + at + 35) * 1024;
        row->peak = std::isnan(row->peak) ? peak : std::max(row->peak, peak);
      }
    }
  }

  // Phase by phase through the library, then the floor, in a process of their own.
  fs::path phasesOut = fs::path(o.work) / "phases.out";
  for (int r = 0; r < o.repeat; ++r) {
    if (!PrepareRun(run, install, row->table, false, o)) return false;
    std::string command = ShellQuote(o.self) + " --phases " + ShellQuote(run.string()) + " " + dex +
                          " " + ShellQuote((run / "floor-source.epd").string()) + " > " +
                          ShellQuote(phasesOut.string()) + " 2>&1";
    int status = std::system(command.c_str());
    std::string out = ReadText(phasesOut);
    auto values = ParseLine(out, "PHASES");
    if (status != 0 || values.count("failed") != 0 || values.empty()) {
      fprintf(stderr, "the phases run failed on %s:\n%s\n", dex.c_str(), out.c_str());
      return false;
    }
    double sum = Number(values, "extract") + Number(values, "import") + Number(values, "pack");
    for (const auto& v : values) {
      if (v.first.rfind("index", 0) == 0) sum += std::atof(v.second.c_str());
    }
    if (std::isnan(row->phaseSum) || sum < row->phaseSum) {
      row->phaseSum = sum;
      row->phases = values;
    }
    double floor = Number(values, "floor");
    if (std::isnan(row->floor) || floor < row->floor) {
      row->floor = floor;
      row->floorExtract = Number(values, "floor_extract");
      row->floorIndexes = Number(values, "floor_indexes");
      row->floorArchive = Number(values, "floor_archive");
    }
    row->floorBytes = Number(values, "floor_bytes");
    row->records = static_cast<long long>(Number(values, "before"));
    row->recordsAfter = static_cast<long long>(Number(values, "after"));
    row->largest = Number(values, "largest");
    double libPeak = Number(values, "peak");
    row->libPeak = std::isnan(row->libPeak) ? libPeak : std::max(row->libPeak, libPeak);
  }

  // SQLite on the same records.
  if (haveSqlite) {
    fs::path sqliteWork = fs::path(o.work) / "sqlite";
    fs::path sqliteOut = fs::path(o.work) / "sqlite.out";
    std::string command =
        ShellQuote(o.sqliteCompare) + " --archive " +
        ShellQuote(ArchiveOf(install, row->table).string()) + " --export " +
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
    if (!PrepareRun(run, install, row->table, false, o)) return false;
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

std::string Label(const Row& row) { return row.table + (row.scale == 0 ? " (real)" : ""); }

void PrintRows(const std::vector<Row>& rows) {
  printf(
      "\nEnd to end: TESKAR in the installation folder, an export of a tenth of the table\n"
      "(half new keys, half changed records). Times are the best of the repeats.\n\n");
  printf("%-16s %9s %9s %9s %9s %8s %8s %9s %9s %8s %9s\n", "table", "records", "export MB",
         "TESKAR s", "peak MB", "peak/file", "floor s", "ours/floor", "SQLite s", "SQL/ours",
         "lib sum s");
  for (const Row& r : rows) {
    printf("%-16s %9lld %9.2f %9.3f %9s %8s %8.3f %9s %9s %8s %9.3f\n", Label(r).c_str(), r.records,
           r.exportBytes / 1048576.0, r.wall, Fixed(r.peak / 1048576.0, 1).c_str(),
           Ratio(r.peak / r.largest).c_str(), r.floor, Ratio(r.wall / r.floor).c_str(),
           Fixed(r.sqlite, 3).c_str(), Ratio(r.sqlite / r.wall).c_str(), r.phaseSum);
  }
  printf(
      "\n  peak MB: TESKAR's maximum resident set; peak/file: against the largest file of the\n"
      "  table; floor: plain copies of the same bytes; SQL/ours: SQLite's time over TESKAR's;\n"
      "  lib sum: the phases below added up (the library alone, without process start).\n");

  printf("\nPhases of the library's import run, in a process of its own (seconds; fastest run):\n");
  for (const Row& r : rows) {
    const auto& p = r.phases;
    printf("  %-16s %9lld  extract and check %s  import and drop indexes %s\n", Label(r).c_str(),
           r.records, Fixed(Number(p, "extract"), 3).c_str(),
           Fixed(Number(p, "import"), 3).c_str());
    std::string line;
    for (const auto& v : p) {
      if (v.first.rfind("index", 0) == 0) {
        line += "  " + v.first.substr(v.first.find(':') + 1) + " " +
                Fixed(std::atof(v.second.c_str()), 3);
      }
    }
    printf("  %-16s %9s %s\n", "", "", line.c_str());
    printf("  %-16s %9s  pack and clean up %s  library peak %s MB\n", "", "",
           Fixed(Number(p, "pack"), 3).c_str(), Fixed(r.libPeak / 1048576.0, 1).c_str());
    printf("  %-16s %9s  floor %s for %.1f MB: extract %s  indexes %s  archive and flush %s\n", "",
           "", Fixed(r.floor, 3).c_str(), r.floorBytes / 1048576.0,
           Fixed(r.floorExtract, 3).c_str(), Fixed(r.floorIndexes, 3).c_str(),
           Fixed(r.floorArchive, 3).c_str());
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
        printf("  %-16s %9lld  load %s s  upsert %s s = %s ours  rows after %lld (ours %lld)\n",
               Label(r).c_str(), r.records, Fixed(r.sqliteLoad, 3).c_str(),
               Fixed(r.sqlite, 3).c_str(), Ratio(r.sqlite / r.wall).c_str(), r.sqliteRows,
               r.recordsAfter);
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

// Prints each goal per table; true when every figure it needs was measured.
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
  printf("\nGoals (printed, not asserted):\n");
  printf("  1. end to end at most 3x the I/O floor at 1,000,000 records\n");
  printf("  2. at least 2x faster than SQLite at 1,000,000 records\n");
  printf("  3. time from 100,000 to 1,000,000 records grows at most 12x\n");
  printf(
      "  4. peak memory at most 2.5x the largest table file (judged from 100,000 records up;\n"
      "     below that the program's fixed footprint outweighs the table)\n");
  for (const std::string& table : o.tables) {
    const Row* big = find(table, 1000000);
    const Row* mid = find(table, 100000);
    if (big != nullptr) {
      double x = big->wall / big->floor;
      printf("  %-9s 1. %s floor: %s\n", table.c_str(), Ratio(x).c_str(), verdict(x <= 3));
      if (!std::isnan(big->sqlite)) {
        double s = big->sqlite / big->wall;
        printf("  %-9s 2. SQLite takes %s ours: %s\n", table.c_str(), Ratio(s).c_str(),
               verdict(s >= 2));
      } else {
        printf("  %-9s 2. not measured (no sqlite3)\n", table.c_str());
      }
    } else {
      printf("  %-9s 1.-2. not measured (no 1,000,000-record run)\n", table.c_str());
    }
    if (big != nullptr && mid != nullptr) {
      double g = big->wall / mid->wall;
      printf("  %-9s 3. grows %s: %s\n", table.c_str(), Ratio(g).c_str(), verdict(g <= 12));
    } else {
      printf("  %-9s 3. not measured (needs the 100,000 and 1,000,000-record runs)\n",
             table.c_str());
    }
    for (const Row* r : {mid, big}) {
      if (r == nullptr) continue;
      if (std::isnan(r->peak)) {
        printf("  %-9s 4. at %lld: not measured (no /usr/bin/time); library peak %s file\n",
               table.c_str(), r->records, Ratio(r->libPeak / r->largest).c_str());
        continue;
      }
      double m = r->peak / r->largest;
      printf("  %-9s 4. at %lld: peak %s the largest file: %s\n", table.c_str(), r->records,
             Ratio(m).c_str(), verdict(m <= 2.5));
    }
  }
  printf("  %d goal figure%s missed.\n", missed, missed == 1 ? "" : "s");
}

const char kUsage[] =
    "usage: pipeline_bench --teskar FILE --make-sample FILE --sqlite-compare FILE\n"
    "                      [--quick] [--sizes N,N,...] [--tables t,t,...] [--repeat N]\n"
    "                      [--work DIR] [--keep]\n"
    "  --quick    10,000 records only, one run each (the check that keeps the suite alive)\n"
    "  --sizes    installation sizes (default 10000,100000,1000000)\n"
    "  --tables   of waypoint, obstruct, airport (default all three)\n"
    "  --repeat   runs per measurement, the best counts (default 3)\n"
    "  --work     scratch folder (default a fresh one under the temporary folder)\n"
    "  --keep     keep the scratch folder and its installations\n";

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream s(list);
  std::string item;
  while (std::getline(s, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

int Drive(int argc, char** argv) {
  Options o;
  o.self = fs::absolute(argv[0]).string();
  fs::path own = fs::path(o.self).parent_path();
  o.teskar = (own.parent_path() / "TESKAR").string();
  o.makeSample = (own.parent_path() / "sample" / "make_sample").string();
  o.sqliteCompare = (own / "sqlite_compare").string();
  bool sizesGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool value = i + 1 < argc;
    if (arg == "--teskar" && value) {
      o.teskar = argv[++i];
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
  if (o.quick) {
    if (!sizesGiven) o.sizes = {10000};
    o.realAirports = false;
    o.repeat = 1;
  }
  for (std::string* tool : {&o.teskar, &o.makeSample, &o.sqliteCompare}) {
    *tool = fs::absolute(*tool).string();
    if (!fs::exists(*tool)) {
      fprintf(stderr, "pipeline_bench: %s is missing; build it first (scripts/bench does)\n",
              tool->c_str());
      return 1;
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

  bool haveTime = fs::exists("/usr/bin/time");
  bool haveSqlite = true;  // sqlite_compare says when sqlite3 is missing
  printf("TESKAR import benchmark%s: %s\n", o.quick ? " (quick)" : "", o.teskar.c_str());
  printf("scratch folder %s; %d run%s per measurement%s\n", o.work.c_str(), o.repeat,
         o.repeat == 1 ? "" : "s", haveTime ? "" : "; /usr/bin/time missing: no peak memory");
  fflush(stdout);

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
    if (!MeasureRow(o, &row, haveTime, haveSqlite)) {
      failed = true;
      break;
    }
    ++measured;
    if (row.literalRun && !row.literalSame) failed = true;
    if (row.sqliteRows >= 0 && row.sqliteRows != row.recordsAfter) failed = true;
  }
  rows.resize(measured);
  if (!rows.empty()) {
    PrintRows(rows);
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
  if (argc == 5 && strcmp(argv[1], "--phases") == 0) return RunPhases(argv[2], argv[3], argv[4]);
  if (argc == 4 && strcmp(argv[1], "--literal") == 0) return RunLiteral(argv[2], argv[3]);
  return Drive(argc, argv);
}
