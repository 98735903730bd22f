// The loose files live in DATABASE\ while the archive is built, where the index
// builders and the archive writer look for them.

#include "sample/installation_writer.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "archive/pod_archive.h"
#include "foundation/dstring.h"
#include "foundation/dstring_list.h"
#include "navdb/db_file_header.h"
#include "navdb/dex_importer.h"
#include "navdb/table_kind.h"
#include "navdb/table_rebuild.h"
#include "platform/files.h"

using namespace teskar;

namespace {

bool WriteWhole(const std::string& path, const std::vector<const std::vector<uint8_t>*>& parts,
                std::string* error) {
  FILE* file = platform::OpenFile(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + path;
    return false;
  }
  bool ok = true;
  for (const std::vector<uint8_t>* part : parts) {
    if (!part->empty()) ok = ok && platform::WriteFile(file, part->data(), part->size());
  }
  ok = platform::CloseFile(file) && ok;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

bool Exists(const std::string& path) { return platform::FileSize(path.c_str()) >= 0; }

// The archive writer gives its file an upper-case extension (airport.EPD); the
// installation names its archives in lower case, as the catalogue spells them. The
// library matches names without regard to case, so only a reader of the folder sees
// the difference, but that reader is the newcomer looking at the sample.
bool GiveArchiveItsName(const char* written, const char* wanted) {
  std::string from = platform::NativePath(written);
  std::string to = wanted;
  for (char& c : to) {
    if (c == '\\') c = '/';
  }
  if (from == to) return true;
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return !ec;
}

}  // namespace

bool WriteTableArchive(const TableRecords& table, std::string* error) {
  const TableLayout& layout = table.layout();
  // Both may exist from an earlier table; the writes below find out if they cannot.
  platform::MakeFolder("DATABASE");
  platform::MakeFolder("system");

  std::string text = layout.DefinitionText();
  std::vector<uint8_t> definition(text.begin(), text.end());
  DbFileHeader header;
  header.magic = DbTag(kSampleDataMagic);
  header.version = 1;
  header.modified = kSampleModifiedTime;
  header.count = static_cast<int32_t>(table.count());
  header.itemSize = layout.recordSize;
  std::vector<uint8_t> head(kDbFileHeaderSize);
  header.Encode(head.data());
  if (!WriteWhole(layout.DefinitionFile(), {&definition}, error) ||
      !WriteWhole(layout.DataFile(), {&head, &table.bytes()}, error)) {
    return false;
  }

  DexImporter importer;
  RebuildTableIndexes(*TableKindByFlag(layout.flag), &importer);

  std::vector<std::string> files = {layout.DataFile(), layout.DefinitionFile()};
  for (int i = 0; i < layout.indexCount; ++i) files.push_back(layout.indexFiles[i]);
  bool ok = true;
  for (const std::string& file : files) {
    if (!Exists(file)) {
      *error = "the rebuild of the " + std::string(layout.name) + " table made no " + file;
      ok = false;
      break;
    }
  }
  if (ok) {
    DStringList names;
    for (const std::string& file : files) names.Append(new DString(file.c_str()));
    PodArchive archive;
    std::string path = std::string(".\\") + layout.archive;
    if (!archive.WriteEpd(path.c_str(), layout.description, &names)) {
      *error = "cannot write " + path;
      ok = false;
    } else if (names.Count() != files.size()) {
      *error = "the archive " + path + " lacks some of the table's files";
      ok = false;
    } else if (!GiveArchiveItsName(archive.Path(), layout.archive)) {
      *error = "cannot name the archive " + std::string(layout.archive);
      ok = false;
    }
  }
  for (const std::string& file : files) platform::RemoveFile(file.c_str());
  return ok;
}
