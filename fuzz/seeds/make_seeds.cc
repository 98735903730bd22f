// make_seeds: turns a sample installation (make_sample's output) into a seed corpus
// for each fuzz target.
//
//   make_seeds SAMPLE_FOLDER OUTPUT_FOLDER
//
// Sample tables hold thousands of records, far more than a fuzzer should push
// through every run, so each table is cut down first. Its archive is unpacked with
// the library, and the data file keeps a spread of a dozen records (still in key
// order). The library's own rebuild makes its index files again, and the library's
// writer packs a small archive. Each sample export keeps its first records. From these:
//
//   archive_fuzzer/    layout byte (0 extended, 1 plain) + archive
//   definition_fuzzer/ the ".DBT" texts
//   table_fuzzer/      bundle: definition, data file, main index, operations
//   dex_fuzzer/        bundle: definition, data file, export
//   run_fuzzer/        bundle: options byte, archive, export

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/pod_archive.h"
#include "foundation/dstring.h"
#include "foundation/dstring_list.h"
#include "fuzz/harness/bundle.h"
#include "fuzz/harness/sandbox.h"
#include "navdb/dex_importer.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "navdb/table_rebuild.h"
#include "platform/files.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"

using namespace teskar;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kKeptRecords = 12;
constexpr int kKeptExportRecords = 6;

std::string Native(const char* libraryPath) { return platform::NativePath(libraryPath); }

uint32_t GetU32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Save(const std::string& folder, const std::string& name, const Bytes& bytes) {
  testing_files::MakeFolders(folder);
  if (!testing_files::WriteFile(folder + "/" + name, bytes)) {
    fprintf(stderr, "make_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
    exit(1);
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Keeps a spread of at most `keep` records of a data file, in their order.
Bytes ShrinkTable(const Bytes& data, int keep) {
  if (data.size() < 56) return data;
  int32_t count = static_cast<int32_t>(GetU32(data, 16));
  int32_t size = static_cast<int32_t>(GetU32(data, 20));
  if (count <= keep || size <= 0 || 56 + int64_t{count} * size > int64_t(data.size())) {
    return data;
  }
  Bytes out(data.begin(), data.begin() + 56);
  for (int i = 0; i < keep; ++i) {
    int64_t from = 56 + int64_t{i} * (count / keep) * size;
    out.insert(out.end(), data.begin() + from, data.begin() + from + size);
  }
  PutU32(out, 16, static_cast<uint32_t>(keep));
  return out;
}

// The plain layout of an extended archive's contents (names of 31 characters at
// most; longer ones are left out).
Bytes PlainLayout(const testing_files::EpdContents& epd) {
  std::vector<std::string> names;
  for (const std::string& n : epd.names) {
    if (n.size() <= 31) names.push_back(n);
  }
  Bytes out(84 + 40 * names.size(), 0);
  PutU32(out, 0, static_cast<uint32_t>(names.size()));
  memcpy(&out[4], epd.description.data(), std::min<size_t>(epd.description.size(), 79));
  for (size_t i = 0; i < names.size(); ++i) {
    const Bytes& data = epd.entries.at(names[i]);
    size_t at = 84 + 40 * i;
    memcpy(&out[at], names[i].data(), names[i].size());
    PutU32(out, at + 32, static_cast<uint32_t>(data.size()));
    PutU32(out, at + 36, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

struct SmallTable {
  const TableKind* kind = nullptr;
  Bytes archive;  // extended layout
  Bytes definition, data, mainIndex;
};

// Unpacks the sample archive of `kind`, cuts its table down, rebuilds its indexes and
// packs it again, all inside the sandbox.
bool MakeSmallTable(const std::string& sample, const TableKind* kind, SmallTable* out) {
  std::string archive = Native(kind->archivePath);  // ./system/airport.epd
  std::string source = sample + "/" + archive.substr(2);
  bool ok = false;
  Bytes original = testing_files::ReadFile(source, &ok);
  if (!ok) return false;
  fuzz::ResetSandbox();
  fuzz::PutFile(archive.substr(2), original);

  DStringList names;
  char description[256] = {};
  {
    PodArchive mounted(kind->archivePath);
    if (!mounted.IsMounted()) return false;
    mounted.GetDescription(description);
    for (uint32_t i = 0; i < mounted.EntryCount(); ++i) {
      PodEntry entry;
      char name[64] = {};
      if (mounted.GetEntry(i, &entry)) entry.GetName(name);
      names.Append(new DString(name));
    }
    if (!mounted.ExtractAll()) return false;
  }
  std::string dataFile = Native(kind->dataFile);
  Bytes data = testing_files::ReadFile(dataFile, &ok);
  if (!ok) return false;
  testing_files::WriteFile(dataFile, ShrinkTable(data, kKeptRecords));
  {
    DexImporter importer;
    RebuildTableIndexes(*kind, &importer);
  }
  {
    PodArchive written;
    if (!written.WriteEpd(kind->archivePath, description, &names)) return false;
  }
  out->kind = kind;
  std::string base = dataFile.substr(0, dataFile.size() - 3);
  out->data = testing_files::ReadFile(dataFile);
  out->definition = testing_files::ReadFile(Native((base + "DBT").c_str()));
  out->mainIndex = testing_files::ReadFile(Native((base + "DBI").c_str()));
  std::string epd = archive.substr(0, archive.size() - 3) + "EPD";
  out->archive = testing_files::ReadFile(Native(epd.c_str()), &ok);
  return ok;
}

std::vector<std::string> ExportFiles(const std::string& folder) {
  std::vector<std::string> files;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".dex") files.push_back(name);
    }
    closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first records of an export, its count made to match.
Bytes ShrinkExport(const Bytes& dex, int keep) {
  if (dex.size() < 40) return dex;
  int32_t size = static_cast<int32_t>(GetU32(dex, 32));
  if (size <= 0) return dex;
  int64_t held = (int64_t(dex.size()) - 40) / size;
  int64_t kept = std::min<int64_t>(held, keep);
  Bytes out(dex.begin(), dex.begin() + 40 + kept * size);
  PutU32(out, 36, static_cast<uint32_t>(kept));
  return out;
}

// Table operations for table_fuzzer: find each record's key, change one record,
// insert a copy of the first under a changed key.
Bytes TableScript(int records) {
  Bytes script;
  for (int i = 0; i < records && i < 4; ++i) {
    script.push_back(0);  // find a stored record's key
    script.push_back(static_cast<uint8_t>(i));
  }
  script.push_back(2);  // update the current record
  script.push_back(1);  // insert a changed copy
  script.push_back(3);
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_seeds SAMPLE_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  char real[4096];
  if (realpath(argv[1], real) == nullptr) {
    fprintf(stderr, "make_seeds: no sample folder %s\n", argv[1]);
    return 1;
  }
  std::string sample = real;
  std::string output = argv[2];
  if (output[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) output = std::string(cwd) + "/" + output;
  }
  fuzz::EnterSandbox();

  std::vector<SmallTable> tables;
  for (const TableKind& kind : kTableKinds) {
    SmallTable small;
    if (MakeSmallTable(sample, &kind, &small)) tables.push_back(small);
  }
  int seeds = 0;
  std::vector<std::string> exports = ExportFiles(sample + "/exports");
  for (const SmallTable& t : tables) {
    std::string name = Lower(t.kind->displayName);
    Bytes layout0{0};
    layout0.insert(layout0.end(), t.archive.begin(), t.archive.end());
    Save(output + "/archive_fuzzer", name + "-epd", layout0);
    fuzz::PutFile("seed.epd", t.archive);
    testing_files::EpdContents epd = testing_files::ReadEpd(fuzz::InstallationPath() + "/seed.epd");
    Bytes layout1{1};
    Bytes plain = PlainLayout(epd);
    layout1.insert(layout1.end(), plain.begin(), plain.end());
    Save(output + "/archive_fuzzer", name + "-pod", layout1);
    Save(output + "/definition_fuzzer", name, t.definition);
    int records = t.data.size() >= 56 ? static_cast<int>(GetU32(t.data, 16)) : 0;
    Save(output + "/table_fuzzer", name,
         fuzz::JoinBundle({t.definition, t.data, t.mainIndex, TableScript(records)}));
    seeds += 5;
    for (const std::string& file : exports) {
      Bytes dex = testing_files::ReadFile(sample + "/exports/" + file);
      if (dex.size() < 40) continue;
      ExportHeader header = ExportHeader::Decode(dex.data());
      if (strncmp(header.tableName, t.kind->headerName, 32) != 0) continue;
      Bytes small = ShrinkExport(dex, kKeptExportRecords);
      std::string stem = name + "-" + file.substr(0, file.size() - 4);
      Save(output + "/dex_fuzzer", stem, fuzz::JoinBundle({t.definition, t.data, small}));
      Save(output + "/run_fuzzer", stem + "-epd", fuzz::JoinBundle({{0}, t.archive, small}));
      Save(output + "/run_fuzzer", stem + "-pod", fuzz::JoinBundle({{1}, plain, small}));
      seeds += 3;
    }
  }
  fuzz::ResetSandbox();
  printf("make_seeds: %zu tables, %zu exports, %d seeds in %s\n", tables.size(), exports.size(),
         seeds, output.c_str());
  return tables.empty() ? 1 : 0;
}
