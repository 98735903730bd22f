// The fault-injection sweep: a full import by the real TESKAR of the fault tree
// (built with TESKAR_FAULT_INJECTION), once for each file operation k of a clean run,
// with the k-th operation made to fail. After each run:
//  - the table's archive is byte for byte the one the run started from, or a
//    complete new one whose checksums hold and whose contents are those of a clean
//    import;
//  - the success line is printed only when that new archive is in place;
//  - no temporary file is left behind: the run writes no file but its temporary
//    archive, which it removes whatever failed before;
//  - the next clean run succeeds and leaves the clean import's archive and nothing
//    else.
// The tables swept are named by TESKAR_SWEEP_TABLES (comma-separated; default
// "obstruct"); "all" sweeps every case below.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/installation_runs.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"

namespace {

using reliability::FilesBelow;
using reliability::ProgramRun;
using reliability::RunProgram;
using reliability::SameContents;
using testing_files::Bytes;
using testing_files::EpdContents;
using testing_files::ReadEpd;
using testing_files::TempFolder;

struct SweepCase {
  const char* table;
  const char* sampleOptions;
  const char* exportFile;
  const char* archive;
};

// Test names and messages show the table, not the bytes of the case.
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.table; }

const SweepCase kCases[] = {
    {"obstruct", "--tables obstruct --scale 2000", "exports/obstruct.dex", "system/obstruct.epd"},
    {"waypoint", "--tables waypoint --scale 1500", "exports/waypoint.dex", "system/waypoint.epd"},
    {"airport", "--tables airport", "exports/airport-new.dex", "system/airport.epd"},
};

bool Wanted(const std::string& table) {
  const char* list = getenv("TESKAR_SWEEP_TABLES");
  std::string wanted = list != nullptr && list[0] != '\0' ? list : "obstruct";
  if (wanted == "all") return true;
  std::stringstream in(wanted);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item == table) return true;
  }
  return false;
}

bool Restore(const std::string& pristine, const std::string& installation) {
  testing_files::RunResult r = testing_files::Run(
      "rm -rf " + testing_files::ShellQuote(installation) + " && cp -a " +
      testing_files::ShellQuote(pristine) + " " + testing_files::ShellQuote(installation));
  if (r.status != 0) return false;
  reliability::PlaceProgram(TESKAR_BINARY, installation);
  return true;
}

long ReadCount(const std::string& path) {
  bool ok = false;
  Bytes b = testing_files::ReadFile(path, &ok);
  if (!ok) return -1;
  return atol(std::string(b.begin(), b.end()).c_str());
}

bool HasLine(const std::string& output, const std::string& line) {
  return output.find(line) != std::string::npos;
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryFailedOperationLeavesTheArchiveWholeAndTheNextRunSucceeds) {
  const SweepCase& c = GetParam();
  if (!Wanted(c.table)) GTEST_SKIP() << "not in TESKAR_SWEEP_TABLES";
  TempFolder scratch(false);
  std::string pristine = scratch.path() + "/pristine";
  std::string installation = scratch.path() + "/zelvane";
  std::string why;
  ASSERT_TRUE(reliability::MakeSample(pristine, c.sampleOptions, &why)) << why;
  std::string archivePath = installation + "/" + c.archive;
  Bytes previous = testing_files::ReadFile(pristine + "/" + c.archive);
  EpdContents before = ReadEpd(pristine + "/" + c.archive);
  ASSERT_TRUE(before.ok && before.checksumsHold);

  // The clean run: its operation count, its archive and the files it leaves.
  ASSERT_TRUE(Restore(pristine, installation));
  std::set<std::string> filesBefore = FilesBelow(installation);
  std::string countFile = scratch.path() + "/count";
  ProgramRun clean = RunProgram(installation, c.exportFile,
                                {"TESKAR_COUNT_OPERATIONS=" + countFile}, scratch.path());
  long operations = ReadCount(countFile);
  if (operations < 0) {
    GTEST_SKIP() << "this tree's TESKAR counts no operations (built without "
                    "TESKAR_FAULT_INJECTION); scripts/reliability runs the sweep in build-fault";
  }
  ASSERT_EQ(clean.status, 0) << clean.output;
  ASSERT_TRUE(HasLine(clean.output, reliability::SuccessLine())) << clean.output;
  EpdContents expected = ReadEpd(archivePath);
  ASSERT_TRUE(expected.ok && expected.checksumsHold);
  ASSERT_FALSE(SameContents(expected, before, nullptr)) << "the sample import changes nothing";
  ASSERT_EQ(FilesBelow(installation), filesBefore) << "a clean run leaves files behind";

  int completed = 0, refused = 0, silent = 0, newWithoutSuccess = 0;
  // One line per fault; the program's output is kept for the first few only.
  std::vector<std::string> faults;
  std::string outputs;
  auto fault = [&](long k, const std::string& what, const std::string& output) {
    faults.push_back("k=" + std::to_string(k) + ": " + what);
    if (faults.size() <= 3) outputs += "--- output at k=" + std::to_string(k) + ":\n" + output;
  };

  for (long k = 1; k <= operations; ++k) {
    ASSERT_TRUE(Restore(pristine, installation));
    ProgramRun run = RunProgram(installation, c.exportFile,
                                {"TESKAR_FAIL_OPERATION=" + std::to_string(k)}, scratch.path());
    bool success = HasLine(run.output, reliability::SuccessLine());
    Bytes now = testing_files::ReadFile(archivePath);
    EpdContents archive = ReadEpd(archivePath);
    std::string differs;
    bool isPrevious = now == previous;
    bool isNew = !isPrevious && archive.ok && archive.checksumsHold &&
                 SameContents(archive, expected, &differs);
    if (!isPrevious && !isNew) {
      fault(k, "the archive is neither the previous one nor the complete new one (" + differs + ")",
            run.output);
    }
    if (success && !isNew) fault(k, "success reported without the new archive", run.output);
    if (success && run.status != 0)
      fault(k, "success line with exit status " + std::to_string(run.status), run.output);
    if (!success && isNew) ++newWithoutSuccess;
    if (success) {
      ++completed;
    } else if (run.status == 255 && HasLine(run.output, "ERROR: ")) {
      ++refused;
    } else if (run.status == 0) {
      ++silent;
    } else {
      fault(k, "ended with status " + std::to_string(run.status) + " and no error line",
            run.output);
    }

    std::set<std::string> left;
    for (const std::string& f : FilesBelow(installation)) {
      if (filesBefore.count(f) == 0) left.insert(f);
    }
    if (!left.empty()) {
      std::string names;
      for (const std::string& f : left) names += " " + f;
      fault(k, "left behind:" + names, run.output);
    }

    for (const std::string& f :
         reliability::FilesOutside(scratch.path(), {"pristine", "zelvane"})) {
      fault(k, "written outside the installation: " + f, run.output);
    }

    ProgramRun next = RunProgram(installation, c.exportFile, {}, scratch.path());
    EpdContents after = ReadEpd(archivePath);
    if (next.status != 0 || !HasLine(next.output, reliability::SuccessLine())) {
      fault(k, "the next clean run did not succeed", next.output);
    } else if (!after.ok || !after.checksumsHold || !SameContents(after, expected, &differs)) {
      fault(k, "the next clean run left another archive (" + differs + ")", next.output);
    } else if (FilesBelow(installation) != filesBefore) {
      fault(k, "the next clean run left files behind", next.output);
    }
  }

  printf(
      "fault sweep %s: %ld operations failed one at a time: %d completed with the new "
      "archive, %d refused with an error and the previous archive, %d ended silently with "
      "the previous archive, %d put the new archive in place without the success line; "
      "%zu faults\n",
      c.table, operations, completed, refused, silent, newWithoutSuccess, faults.size());
  if (!faults.empty()) {
    std::string list;
    for (size_t i = 0; i < faults.size() && i < 400; ++i) list += faults[i] + "\n";
    ADD_FAILURE() << faults.size() << " faults:\n" << list << outputs;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, FaultSweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.table);
                         });

}  // namespace
