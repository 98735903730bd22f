// What the teskdb tests share. A fresh copy of the sample installation for each test.
// The real teskdb run on it with a temporary folder of its own, so a test sees what
// teskdb leaves there. And archives rewritten with the archive tests' independent
// builder to plant faults.

#ifndef TESTS_TESKDB_TESKDB_RUNS_H_
#define TESTS_TESKDB_TESKDB_RUNS_H_

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/run/sample_installation.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"

namespace teskdb_testing {

using testing_files::Bytes;
using testing_files::RunResult;

using Entries = std::map<std::string, Bytes>;  // an archive's entries by stored name

class TeskdbInstallation {
 public:
  // A copy of the sample installation, with TESKAR in it.
  TeskdbInstallation();

  const std::string& path() const { return install_.path(); }
  std::string File(const std::string& relative) const { return install_.File(relative); }
  // The archive of `table` ("airport"), as the generator names it.
  std::string Archive(const std::string& table) const { return install_.Archive(table); }

  // Runs teskdb with `arguments` in `folder` (default: the installation folder), with
  // TMPDIR naming this test's own temporary folder.
  RunResult Teskdb(const std::string& arguments, const std::string& folder = "") const;
  // Runs `script` with bash in the installation folder, with teskdb as "$T" and the
  // same TMPDIR: for pipes and redirections.
  RunResult Bash(const std::string& script) const;
  // Runs TESKAR on `exportFile` (relative to the installation).
  RunResult Teskar(const std::string& exportFile) const;
  // What teskdb left in its temporary folder: nothing, after every run.
  std::vector<std::string> LeftInTemporaryFolder() const;
  const std::string& temporaryFolder() const { return tmp_.path(); }
  // A folder of the test's own, outside the installation, for the files it hands
  // teskdb and gets back; removed with the object.
  const std::string& workFolder() const { return work_.path(); }

  // The entries of `table`'s archive.
  Entries ReadEntries(const std::string& table) const;
  // Rewrites `table`'s archive after `edit` changed its entries, with checksums that
  // hold, as the writer lays archives out.
  void EditArchive(const std::string& table, const std::function<void(Entries&)>& edit) const;
  // Every file below the installation but the import's lock file, with its bytes.
  std::map<std::string, Bytes> Snapshot() const;

 private:
  testing_files::SampleInstallation install_;
  testing_files::TempFolder tmp_;
  testing_files::TempFolder work_;
};

// The lines of `text` (without their "\n").
std::vector<std::string> Lines(const std::string& text);
// Each line of `text` parsed as one JSON value (JSON Lines).
std::vector<nlohmann::json> JsonLines(const std::string& text);
// `text` split at tabs.
std::vector<std::string> Fields(const std::string& line);
// Single-quoted for /bin/sh.
std::string Quote(const std::string& text);

// The records of a data file's bytes (after its 56-byte header) and of an export's
// (after its 40-byte header), `size` bytes each.
std::vector<Bytes> DataRecords(const Bytes& dataFile);
std::vector<Bytes> ExportRecords(const Bytes& exportFile);

}  // namespace teskdb_testing

#endif  // TESTS_TESKDB_TESKDB_RUNS_H_
