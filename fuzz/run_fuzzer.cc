// Fuzz target: the whole import run (ImportRun, ended as the console program ends
// it) on an installation whose archive and export come from the fuzzer.
//
// Input: a bundle (harness/bundle.h) of an options byte (bit 0: the archive is the
// plain ".POD" form), the archive and the export (written as exports\fuzz.dex). The
// archive goes where the export's table name sends the run (the airport archive
// when the name is none of the seven). A failure or a failed check counts as the
// console program's "ERROR: " end; a misuse of the lists ends the run by an
// exception (harness/fatal_end.h).
//
// What a run must leave, whatever the input:
//  - the export file unchanged;
//  - when the run says it completed, an extended archive that reads back through the
//    tests' independent reader with its checksums holding;
//  - when it does not, every file of the installation as it was before, byte for
//    byte;
//  - no file that was not there before, other than the new archive: nothing that was
//    extracted and no temporary file.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/harness/bundle.h"
#include "fuzz/harness/fatal_end.h"
#include "fuzz/harness/file_guard.h"
#include "fuzz/harness/sandbox.h"
#include "fuzz/harness/tally.h"
#include "import/import_run.h"
#include "navdb/export_header.h"
#include "navdb/table_kind.h"
#include "platform/files.h"
#include "tests/support/epd_reader.h"

using namespace teskar;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kExport[] = "exports/fuzz.dex";

std::map<std::string, Bytes> Snapshot() {
  std::map<std::string, Bytes> files;
  for (const std::string& f : fuzz::ListFiles()) files[f] = fuzz::GetFile(f);
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<fuzz::Part> parts = fuzz::SplitBundle(data, size, 3);
  bool plain = !parts[0].empty() && (parts[0][0] & 1) != 0;

  const TableKind* kind = &kTableKinds[0];
  if (parts[2].size() >= 40) {
    ExportHeader h = ExportHeader::Decode(parts[2].data());
    if (h.HasTerminatedName()) {
      if (const TableKind* named = TableKindByHeaderName(h.tableName)) kind = named;
    }
  }
  std::string archive = platform::NativePath(kind->archivePath).substr(2);  // system/airport.epd
  std::string stem = archive.substr(0, archive.size() - 3);
  std::string epdLibrary = std::string(kind->archivePath);
  epdLibrary = epdLibrary.substr(0, epdLibrary.size() - 3) + "EPD";

  fuzz::ResetSandbox();
  fuzz::PutFile(plain ? stem + "pod" : archive, parts[1]);
  fuzz::PutFile(kExport, parts[2]);
  std::map<std::string, Bytes> before = Snapshot();

  bool completed = false;
  bool fatal = false;
  std::string fatalText;
  {
    fuzz::ArmedGuard guard;
    try {
      fuzz::StepRecorder reporter;
      const RunResult result = ImportRun("exports\\fuzz.dex", &reporter);
      completed = result.outcome == RunResult::kCompleted;
      if (result.outcome == RunResult::kFailed || result.outcome == RunResult::kCheckFailed) {
        fatal = true;
        fatalText = result.text;
      }
    } catch (const fuzz::FatalEnd& end) {
      fatal = true;
      fatalText = end.text;
    }
  }

  // The new archive as the platform layer resolved its name (an existing file of
  // another letter case is the one replaced).
  std::string epd = platform::NativePath(epdLibrary.c_str()).substr(2);
  fuzz::Tally(completed ? "completed" : fatal ? "refused-with-error" : "ended-silently");
  std::map<std::string, Bytes> after = Snapshot();
  if (after[kExport] != parts[2]) fuzz::Fail("the export file was changed");
  for (const auto& [path, bytes] : after) {
    // The lock file is the one file any run may add.
    if (path == "TESKAR.LCK") continue;
    if (before.count(path) == 0 && !(completed && path == epd)) {
      fuzz::Fail("left behind: " + path + (fatal ? " (after ERROR: " + fatalText + ")" : ""));
    }
  }
  if (completed) {
    testing_files::EpdContents c = testing_files::ReadEpd(fuzz::InstallationPath() + "/" + epd);
    if (!c.ok || !c.checksumsHold)
      fuzz::Fail("the run completed but its archive does not read back");
    for (size_t i = 1; i < c.names.size(); ++i) {
      if (strcmp(c.names[i - 1].c_str(), c.names[i].c_str()) > 0) {
        fuzz::Fail("the new archive's names are out of order");
      }
    }
  }
  for (const auto& [path, bytes] : before) {
    if (completed && path == epd) continue;
    auto it = after.find(path);
    if (it == after.end()) {
      fuzz::Fail("removed: " + path + (fatal ? " (after ERROR: " + fatalText + ")" : ""));
    }
    if (it->second != bytes) {
      fuzz::Fail("changed: " + path + (fatal ? " (after ERROR: " + fatalText + ")" : ""));
    }
  }
  fuzz::CheckNothingOutside();
  return 0;
}
