// Imports started together into one installation: the real TESKAR (and TESKAR.exe
// under Wine) run at once on a sample installation, with exports whose keys do not
// overlap. Without the installation's lock such runs tore the archive or emptied it
// while both said they had succeeded. Every export's records must end up in the
// archive, exactly as the same imports one after the other leave it, and every run
// must succeed. A run that waited says so in one line after its Started line.
//
// TESKAR_CONCURRENT_ROUNDS sets the rounds per case (default 3).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/install_lock.h"
#include "tests/reliability/installation_runs.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

using namespace teskar;

namespace {

using reliability::AwaitProgram;
using reliability::FilesBelow;
using reliability::ProgramRun;
using reliability::SameContents;
using reliability::StartedProgram;
using reliability::StartProgram;
using testing_files::EnvNumber;
using testing_files::EpdContents;
using testing_files::ReadEpd;
using testing_files::TempFolder;
using testing_files::WithoutClock;

constexpr char kWaiting[] = "Waiting for another import to end...\n";

bool Succeeded(const ProgramRun& run) {
  return run.status == 0 && run.output.find(reliability::SuccessLine()) != std::string::npos;
}

// The output without its waiting line, which may stand only right after the empty
// line that ends the Started block, and only once. False when it stands elsewhere.
bool DropWaitingLine(std::string* output, bool* waited) {
  const size_t started = output->find("Started:   ");
  const size_t block = started == std::string::npos ? started : output->find("\n\n", started);
  const size_t at = output->find(kWaiting);
  *waited = at != std::string::npos;
  if (!*waited) return true;
  if (block == std::string::npos || at != block + 2) return false;
  output->erase(at, sizeof kWaiting - 1);
  return output->find(kWaiting) == std::string::npos;
}

class ConcurrentRuns : public ::testing::Test {
 protected:
  static constexpr const char* kTables[] = {"airport", "waypoint"};

  static void SetUpTestSuite() {
    scratch_ = new TempFolder(false);
    std::string why;
    ASSERT_TRUE(reliability::MakeSample(Pristine(),
                                        "--tables airport,waypoint --scale 100000 "
                                        "--export-fraction 0.05",
                                        &why))
        << why;
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  static std::string Pristine() { return scratch_->path() + "/pristine"; }
  std::string Installation() const { return scratch_->path() + "/zelvane"; }
  std::string Archive(const std::string& table) const {
    return Installation() + "/system/" + table + ".epd";
  }

  void Restore() {
    testing_files::RunResult r = testing_files::Run("rm -rf '" + Installation() + "' && cp -a '" +
                                                    Pristine() + "' '" + Installation() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    reliability::PlaceProgram(TESKAR_BINARY, Installation());
  }

  // The archives and outputs that `exports` leave when imported one after the other.
  void ImportOneAfterTheOther(const std::vector<std::string>& exports) {
    Restore();
    expected_.clear();
    outputs_.clear();
    for (const std::string& e : exports) {
      ProgramRun run = reliability::RunProgram(Installation(), e, {}, scratch_->path());
      ASSERT_TRUE(Succeeded(run)) << e << ": " << run.output;
      outputs_[e] = WithoutClock(run.output);
    }
    for (const char* table : kTables) expected_[table] = ReadEpd(Archive(table));
  }

  // Each archive as the imports one after the other left it.
  void ExpectArchivesAsOneAfterTheOther() {
    std::string why;
    for (const char* table : kTables) {
      EpdContents now = ReadEpd(Archive(table));
      EXPECT_TRUE(now.ok && now.checksumsHold) << table << ": a torn archive";
      EXPECT_TRUE(SameContents(now, expected_[table], &why)) << table << ": " << why;
    }
  }

  static TempFolder* scratch_;
  std::map<std::string, EpdContents> expected_;
  std::map<std::string, std::string> outputs_;  // by export, clock aside
};

TempFolder* ConcurrentRuns::scratch_ = nullptr;

TEST_F(ConcurrentRuns, RunsStartedTogetherLoseNoRecordAndTearNoArchive) {
  struct Case {
    const char* name;
    std::vector<std::string> exports;
  };
  const Case cases[] = {
      {"two runs of one table", {"exports/airport-new.dex", "exports/airport-changed.dex"}},
      {"three runs of two tables",
       {"exports/airport-new.dex", "exports/waypoint-fraction.dex", "exports/airport-changed.dex"}},
  };
  const long rounds = EnvNumber("TESKAR_CONCURRENT_ROUNDS", 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportOneAfterTheOther(c.exports);
    const std::set<std::string> filesBefore = [&] {
      Restore();
      return FilesBelow(Installation());
    }();
    int waited = 0;
    for (long round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      Restore();
      std::vector<StartedProgram> started;
      for (size_t k = 0; k < c.exports.size(); ++k) {
        started.push_back(StartProgram(Installation(), c.exports[k], {}, scratch_->path(),
                                       "program-output-" + std::to_string(k)));
      }
      for (size_t k = 0; k < started.size(); ++k) {
        ProgramRun run = AwaitProgram(started[k]);
        EXPECT_TRUE(Succeeded(run)) << c.exports[k] << ": " << run.output;
        bool wasWaiting = false;
        EXPECT_TRUE(DropWaitingLine(&run.output, &wasWaiting)) << run.output;
        waited += wasWaiting ? 1 : 0;
        EXPECT_EQ(WithoutClock(run.output), outputs_[c.exports[k]]);
      }
      ExpectArchivesAsOneAfterTheOther();
      EXPECT_EQ(FilesBelow(Installation()), filesBefore) << "files left behind";
    }
    printf("concurrent runs, %s: %ld rounds, every run succeeded, %d waited for another\n", c.name,
           rounds, waited);
  }
}

TEST_F(ConcurrentRuns, RunWaitsWhileTheLockIsHeldAndThenImports) {
  ImportOneAfterTheOther({"exports/airport-new.dex"});
  Restore();
  platform::InstallLock holder;
  ASSERT_EQ(holder.TryTake(Installation().c_str()), platform::LockState::kHeld);
  const EpdContents before = ReadEpd(Archive("airport"));
  StartedProgram started =
      StartProgram(Installation(), "exports/airport-new.dex", {}, scratch_->path());
  usleep(500 * 1000);
  std::string why;
  EXPECT_TRUE(SameContents(ReadEpd(Archive("airport")), before, &why))
      << "the run did not wait: " << why;
  holder.Release();
  ProgramRun run = AwaitProgram(started);
  EXPECT_TRUE(Succeeded(run)) << run.output;
  bool waited = false;
  EXPECT_TRUE(DropWaitingLine(&run.output, &waited)) << run.output;
  EXPECT_TRUE(waited) << run.output;
  EXPECT_EQ(WithoutClock(run.output), outputs_["exports/airport-new.dex"]);
  ExpectArchivesAsOneAfterTheOther();
}

TEST_F(ConcurrentRuns, InterruptWhileWaitingEndsTheRunAtOnceAndChangesNothing) {
  Restore();
  const std::set<std::string> filesBefore = FilesBelow(Installation());
  const testing_files::Bytes archive = testing_files::ReadFile(Archive("airport"));
  platform::InstallLock holder;
  ASSERT_EQ(holder.TryTake(Installation().c_str()), platform::LockState::kHeld);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ProgramRun run = AwaitProgram(
        StartProgram(Installation(), "exports/airport-new.dex", {}, scratch_->path()), 0.5, signal);
    EXPECT_EQ(run.status, 255);
    EXPECT_LT(run.afterSignal, 1.0);
    EXPECT_NE(run.output.find(kWaiting), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Extracting"), std::string::npos) << run.output;
    const std::string end = "ERROR: Import interrupted.\n\n";
    EXPECT_EQ(run.output.substr(run.output.size() - std::min(run.output.size(), end.size())), end);
    EXPECT_TRUE(testing_files::ReadFile(Archive("airport")) == archive);
    EXPECT_EQ(FilesBelow(Installation()), filesBefore);
  }
}

TEST_F(ConcurrentRuns, KilledLockHolderDoesNotHoldUpTheNextRun) {
  ImportOneAfterTheOther({"exports/airport-new.dex"});
  Restore();
  StartedProgram first =
      StartProgram(Installation(), "exports/airport-new.dex", {}, scratch_->path(), "first");
  // Killed while it holds the lock, whatever it is doing then.
  bool held = false;
  for (int i = 0; i < 2000 && !held; ++i) {
    held = reliability::LockIsHeld(Installation());
    if (!held) usleep(1000);
  }
  ASSERT_TRUE(held) << "the first run never took the lock";
  ProgramRun killed = AwaitProgram(first, 0, SIGKILL);
  ASSERT_TRUE(killed.killed) << killed.output;
  // Whatever the killed run left, the same export once more gives the same table.
  ProgramRun next =
      reliability::RunProgram(Installation(), "exports/airport-new.dex", {}, scratch_->path());
  EXPECT_TRUE(Succeeded(next)) << next.output;
  EXPECT_EQ(next.output.find(kWaiting), std::string::npos) << "waited for a dead run";
  ExpectArchivesAsOneAfterTheOther();
}

// The Windows build takes the same lock: a native holder makes TESKAR.exe wait, and
// two TESKAR.exe runs started together both land.
class WineConcurrentRuns : public ConcurrentRuns {
 protected:
  void SetUp() override {
    if (!testing_wine::WineInstalled()) GTEST_SKIP() << "Wine is not installed";
    program_ = testing_wine::WindowsProgram("TESKAR.exe");
    if (program_.empty()) GTEST_SKIP() << "TESKAR.exe was not built";
    std::string why;
    ASSERT_TRUE(testing_wine::PrepareBasePrefix(&why)) << why;
  }

  // A shell command that runs the installation's copy of TESKAR.exe on `exportPath`,
  // its output into `output`.
  std::string WineCommand(const std::string& exportPath, const std::string& output) const {
    return testing_wine::WineEnvironment(testing_wine::kBasePrefix) + "wine TESKAR.exe " +
           exportPath + " > " + testing_wine::ShellQuote(output) + " 2>&1";
  }

  std::string Output(const std::string& path) const {
    testing_files::Bytes bytes = testing_files::ReadFile(path);
    return testing_wine::WithoutCarriageReturns(std::string(bytes.begin(), bytes.end()));
  }

  std::string program_;
};

TEST_F(WineConcurrentRuns, WindowsRunsShareTheLockWithNativeOnes) {
  ImportOneAfterTheOther({"exports/airport-new.dex", "exports/airport-changed.dex"});
  Restore();
  ASSERT_TRUE(reliability::CopyFile(program_, Installation() + "/TESKAR.exe"));
  const std::string a = scratch_->path() + "/program-output-a";
  const std::string b = scratch_->path() + "/program-output-b";
  platform::InstallLock holder;
  ASSERT_EQ(holder.TryTake(Installation().c_str()), platform::LockState::kHeld);
  // Both start while this process holds the lock, in the background, and must wait
  // for it; Wine takes a few seconds to start a program.
  for (const auto& [exportPath, out] :
       {std::pair{"exports/airport-new.dex", a}, std::pair{"exports/airport-changed.dex", b}}) {
    testing_files::Run(
        "(" + WineCommand(exportPath, out) + "; echo $? > " + out + ".status) > /dev/null 2>&1 &",
        Installation());
  }
  const testing_files::Bytes before = testing_files::ReadFile(Archive("airport"));
  sleep(10);
  EXPECT_TRUE(testing_files::ReadFile(Archive("airport")) == before) << "a run did not wait";
  holder.Release();
  testing_files::Run("for i in $(seq 600); do [ -s " + a + ".status ] && [ -s " + b +
                     ".status ] && break; sleep 0.1; done");
  for (const std::string& out : {a, b}) {
    std::string text = Output(out);
    EXPECT_NE(text.find(reliability::SuccessLine()), std::string::npos) << text;
    EXPECT_NE(text.find(kWaiting), std::string::npos) << text;
    EXPECT_EQ(Output(out + ".status"), "0\n");
  }
  ExpectArchivesAsOneAfterTheOther();
}

}  // namespace
