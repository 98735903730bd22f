// Interrupt tests: the real TESKAR imports an export into a large sample airport table
// and is sent SIGINT, SIGTERM or SIGHUP at random moments of the run (fixed seed). Each
// run must end within a second of its signal. The archive is then either the one it
// started from, with every unpacked file gone and "Import interrupted." as the last
// line; or the complete new one, with its success line. Before these
// signals were caught, a run left hundreds of megabytes of unpacked table files.
//
// TESKAR_SIGNALS sets the number of signals (default 6; scripts/reliability full uses
// 30), TESKAR_KILL_SCALE the table's size (default 200000 airports), TESKAR_KILL_SEED
// the seed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/installation_runs.h"
#include "tests/support/epd_reader.h"
#include "tests/support/test_files.h"
#include "tests/support/wine.h"

namespace {

using reliability::AwaitProgram;
using reliability::FilesBelow;
using reliability::ProgramRun;
using reliability::SameContents;
using reliability::StartProgram;
using testing_files::Bytes;
using testing_files::EnvNumber;
using testing_files::EpdContents;
using testing_files::ReadEpd;
using testing_files::TempFolder;

constexpr char kInterrupted[] = "ERROR: Import interrupted.\n\n";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scale_ = EnvNumber("TESKAR_KILL_SCALE", 200000);
    std::string why;
    ASSERT_TRUE(reliability::MakeSample(
        Pristine(),
        "--tables airport --scale " + std::to_string(scale_) + " --export-fraction 0.05", &why))
        << why;
    previous_ = testing_files::ReadFile(Pristine() + "/" + kArchive);
  }

  std::string Pristine() const { return scratch_.path() + "/pristine"; }
  std::string Installation() const { return scratch_.path() + "/zelvane"; }

  void Restore() {
    testing_files::RunResult r = testing_files::Run("rm -rf '" + Installation() + "' && cp -a '" +
                                                    Pristine() + "' '" + Installation() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    reliability::PlaceProgram(TESKAR_BINARY, Installation());
  }

  static constexpr char kArchive[] = "system/airport.epd";
  static constexpr char kExport[] = "exports/airport-fraction.dex";
  TempFolder scratch_{false};
  long scale_ = 0;
  Bytes previous_;
};

TEST_F(InterruptTest, SignalsAtRandomMomentsLeaveThePreviousOrTheCompleteArchive) {
  const long signals = EnvNumber("TESKAR_SIGNALS", 6);
  const unsigned seed = static_cast<unsigned>(EnvNumber("TESKAR_KILL_SEED", 20251222));

  Restore();
  const std::set<std::string> filesBefore = FilesBelow(Installation());
  ProgramRun clean = reliability::RunProgram(Installation(), kExport, {}, scratch_.path());
  ASSERT_EQ(clean.status, 0) << clean.output;
  const EpdContents expected = ReadEpd(Installation() + "/" + kArchive);
  ASSERT_TRUE(expected.ok && expected.checksumsHold);
  double span = clean.seconds;

  const int kinds[] = {SIGINT, SIGTERM, SIGHUP};
  std::mt19937 random(seed);
  int runs = 0, sent = 0, keptPrevious = 0, completeNew = 0;
  double slowest = 0;
  while (sent < signals && runs < 3 * signals) {
    const double at = std::uniform_real_distribution<double>(0.0, span)(random);
    const int signal = kinds[runs % 3];
    SCOPED_TRACE("run " + std::to_string(runs) + ", " + strsignal(signal) + " at " +
                 std::to_string(at) + " s (seed " + std::to_string(seed) + ")");
    ++runs;
    Restore();
    ProgramRun run =
        AwaitProgram(StartProgram(Installation(), kExport, {}, scratch_.path()), at, signal);
    if (run.afterSignal < 0) {
      // Ended before its moment: a whole run, which counts towards the span only.
      EXPECT_EQ(run.status, 0) << run.output;
      span = std::min(span, run.seconds);
      continue;
    }
    ++sent;
    slowest = std::max(slowest, run.afterSignal);
    EXPECT_LT(run.afterSignal, 1.0) << "the run went on after its signal";
    const bool succeeded = EndsWith(run.output, reliability::SuccessLine());
    Bytes now = testing_files::ReadFile(Installation() + "/" + kArchive);
    if (now == previous_) {
      ++keptPrevious;
      EXPECT_FALSE(succeeded) << "success reported over the previous archive";
      // A signal before the program set up its handlers ends it outright, before it
      // touched anything; every later one ends the run through its clean-up.
      if (run.endedBy == 0) {
        EXPECT_EQ(run.status, 255);
        EXPECT_TRUE(EndsWith(run.output, kInterrupted)) << run.output;
      }
      EXPECT_EQ(FilesBelow(Installation()), filesBefore) << "files left behind";
    } else {
      ++completeNew;
      EpdContents c = ReadEpd(Installation() + "/" + kArchive);
      std::string why;
      EXPECT_TRUE(c.ok && c.checksumsHold) << "a torn archive after the signal";
      EXPECT_TRUE(SameContents(c, expected, &why)) << "an archive that is neither: " << why;
      // In place means done: the run finishes its deletes and says so.
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_TRUE(succeeded) << run.output;
      EXPECT_EQ(FilesBelow(Installation()), filesBefore) << "files left behind";
    }
    EXPECT_EQ(reliability::FilesOutside(scratch_.path(), {"pristine", "zelvane"}),
              std::set<std::string>())
        << "written outside the installation";
  }
  EXPECT_EQ(sent, signals) << "too many runs ended before their moment";
  printf(
      "interrupt test: %d runs of about %.2f s on %ld airports, seed %u: %d signalled, each "
      "ended within %.3f s; archive afterwards: %d the previous one (nothing left behind), "
      "%d the complete new one (success reported)\n",
      runs, span, scale_, seed, sent, slowest, keptPrevious, completeNew);
}

// `TESKAR x.dex | head -1`: the reader is gone when the program writes. The run must
// still end normally rather than be killed by SIGPIPE. That would cut it half way
// when its output is line-buffered, or at its last write with status 141 instead of 0.
TEST_F(InterruptTest, ClosedOutputPipeDoesNotCutTheRunShort) {
  Restore();
  const std::set<std::string> filesBefore = FilesBelow(Installation());
  testing_files::Run("{ HOME=" + scratch_.path() + " WINEPREFIX=" + scratch_.path() +
                         "/prefix ./TESKAR " + kExport + "; echo $? > " + scratch_.path() +
                         "/program-output-status; } | true",
                     Installation());
  Bytes status = testing_files::ReadFile(scratch_.path() + "/program-output-status");
  EXPECT_EQ(std::string(status.begin(), status.end()), "0\n") << "ended by SIGPIPE";
  EpdContents after = ReadEpd(Installation() + "/" + kArchive);
  EXPECT_TRUE(after.ok && after.checksumsHold);
  EXPECT_FALSE(testing_files::ReadFile(Installation() + "/" + kArchive) == previous_)
      << "the run died before it rebuilt the archive";
  EXPECT_EQ(FilesBelow(Installation()), filesBefore) << "files left behind";
}

// Under Wine only SIGINT reaches a Windows program, as a Ctrl+C.
class WineInterrupt : public InterruptTest {};

TEST_F(WineInterrupt, WindowsProgramEndsCleanlyOnCtrlC) {
  if (!testing_wine::WineInstalled()) GTEST_SKIP() << "Wine is not installed";
  const std::string program = testing_wine::WindowsProgram("TESKAR.exe");
  if (program.empty()) GTEST_SKIP() << "TESKAR.exe was not built";
  std::string why;
  ASSERT_TRUE(testing_wine::PrepareBasePrefix(&why)) << why;
  Restore();
  ASSERT_TRUE(reliability::CopyFile(program, Installation() + "/TESKAR.exe"));
  const std::set<std::string> filesBefore = FilesBelow(Installation());
  // Wine's start takes a second or more; the signal goes to the program once its
  // temporary archive is there, as it begins to write the new archive.
  const std::string output = scratch_.path() + "/program-output-wine";
  testing_files::RunResult r = testing_files::Run(
      "cd " + testing_wine::ShellQuote(Installation()) + " || exit 1; " +
      testing_wine::WineEnvironment(testing_wine::kBasePrefix) + "wine TESKAR.exe " + kExport +
      " > " + output +
      " 2>&1 & pid=$!; for i in $(seq 500); do ls system/*.TMP~ >/dev/null 2>&1 && break; "
      "sleep 0.02; done; kill -INT $pid; wait $pid; echo $?");
  Bytes out = testing_files::ReadFile(output);
  std::string text = testing_wine::WithoutCarriageReturns(std::string(out.begin(), out.end()));
  if (EndsWith(text, reliability::SuccessLine())) {
    GTEST_SKIP() << "the run ended before its signal";
  }
  EXPECT_TRUE(EndsWith(text, kInterrupted)) << text;
  EXPECT_EQ(r.output, "255\n");
  EXPECT_TRUE(testing_files::ReadFile(Installation() + "/" + kArchive) == previous_);
  std::set<std::string> left = FilesBelow(Installation());
  EXPECT_EQ(left, filesBefore) << "files left behind";
}

}  // namespace
