/*
 * Runs teskdb and TESKAR on a private copy of an installation and turns what they leave and print
 * into values a test can compare. The teskdb commands go through a shell with TMPDIR set to the
 * object's own folder. One directory walk serves both the list of leftovers there and the snapshot
 * of the installation. Archives are read into a map by name, edited and rebuilt whole, while data
 * and export files are cut into records by the sizes in their headers.
 */
#include "tests/teskdb/teskdb_runs.h"

#include <dirent.h>
#include <sys/stat.h>

#include "tests/archive/archive_builder.h"
#include "tests/support/wine.h"

namespace teskdb_testing {
namespace {

// A folder is entered under its path with a trailing slash and no bytes, so an empty folder still
// shows. A folder that cannot be opened adds nothing below it, so a missing root looks like an
// empty one.
void ListBelow(const std::string& root, const std::string& relative,
               std::map<std::string, Bytes>* files) {
  DIR* dir = opendir((root + relative).c_str());
  if (dir == nullptr) return;
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = relative + "/" + name;
    struct stat st;
    // lstat does not follow links, so a link to a folder cannot lead the recursion in circles.
    if (lstat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      (*files)[path + "/"] = {};
      ListBelow(root, path, files);
    } else if (name != "TESKAR.LCK") {
      (*files)[path] = testing_files::ReadFile(root + path);
    }
  }
  closedir(dir);
}

uint32_t Get32(const Bytes& b, size_t at) { return testing_files::GetU32(b, at); }

// The count is only an upper limit, since the loop stops at the first record that does not fit
// whole. With a header of 56, a size of 108 and 10863 bytes, 100 records come back and 7 bytes are
// dropped.
std::vector<Bytes> Records(const Bytes& file, size_t header, size_t size, size_t count) {
  std::vector<Bytes> records;
  for (size_t i = 0; i < count && header + (i + 1) * size <= file.size(); ++i) {
    records.emplace_back(file.begin() + header + i * size, file.begin() + header + (i + 1) * size);
  }
  return records;
}

}  // namespace

TeskdbInstallation::TeskdbInstallation() : tmp_(false), work_(false) {}

// The arguments reach the shell unquoted, so callers can redirect with them but must quote odd
// names themselves.
RunResult TeskdbInstallation::Teskdb(const std::string& arguments,
                                     const std::string& folder) const {
  return testing_files::Run(
      "TMPDIR=" + Quote(tmp_.path()) + " " + Quote(TESKDB_BINARY) + " " + arguments,
      folder.empty() ? path() : folder);
}

RunResult TeskdbInstallation::Bash(const std::string& script) const {
  return testing_files::Run(
      "TMPDIR=" + Quote(tmp_.path()) + " T=" + Quote(TESKDB_BINARY) + " bash -c " + Quote(script),
      path());
}

RunResult TeskdbInstallation::Teskar(const std::string& exportFile) const {
  return install_.RunProgram(Quote(exportFile));
}

std::vector<std::string> TeskdbInstallation::LeftInTemporaryFolder() const {
  std::map<std::string, Bytes> files;
  ListBelow(tmp_.path(), "", &files);
  std::vector<std::string> left;
  for (const auto& f : files) left.push_back(f.first);
  return left;
}

Entries TeskdbInstallation::ReadEntries(const std::string& table) const {
  testing_files::EpdContents contents = testing_files::ReadEpd(Archive(table));
  return Entries(contents.entries.begin(), contents.entries.end());
}

// The map holds each name once and in name order, so a repeated name cannot be planted here.
void TeskdbInstallation::EditArchive(const std::string& table,
                                     const std::function<void(Entries&)>& edit) const {
  testing_files::EpdContents contents = testing_files::ReadEpd(Archive(table));
  Entries entries(contents.entries.begin(), contents.entries.end());
  edit(entries);
  std::vector<archive_testing::RawEntry> raw;
  for (const auto& e : entries) raw.push_back({e.first, e.second, 1704067200});
  testing_files::WriteFile(Archive(table), archive_testing::BuildEpd(contents.description, raw));
}

std::map<std::string, Bytes> TeskdbInstallation::Snapshot() const {
  std::map<std::string, Bytes> files;
  ListBelow(path(), "", &files);
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> records;
  for (const std::string& line : Lines(text)) records.push_back(nlohmann::json::parse(line));
  return records;
}

// Empty fields keep their place, and an empty line gives one empty field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string Quote(const std::string& text) { return testing_wine::ShellQuote(text); }

std::vector<Bytes> DataRecords(const Bytes& dataFile) {
  if (dataFile.size() < 56) return {};
  return Records(dataFile, 56, Get32(dataFile, 20), Get32(dataFile, 16));
}

std::vector<Bytes> ExportRecords(const Bytes& exportFile) {
  if (exportFile.size() < 40) return {};
  return Records(exportFile, 40, Get32(exportFile, 32), Get32(exportFile, 36));
}

}  // namespace teskdb_testing
