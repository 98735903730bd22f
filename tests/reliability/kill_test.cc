// Kill tests: the real TESKAR imports an export into a large sample airport table
// (make_sample --scale) and is killed with SIGKILL at random moments of the run
// (fixed seed). After each kill the table's archive must be byte for byte the one
// the run started from or the complete new one (checksums holding, the contents of
// a clean import). Then a following run must succeed with exactly the clean
// import's result and leave no file behind, including those the killed run left.
//
// TESKAR_KILLS sets the number of kills (default 5; scripts/reliability full uses
// 50), TESKAR_KILL_SCALE the table's size (default 200000 airports), TESKAR_KILL_SEED
// the seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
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
using testing_files::EnvNumber;
using testing_files::EpdContents;
using testing_files::ReadEpd;
using testing_files::TempFolder;

bool Restore(const std::string& pristine, const std::string& installation) {
  testing_files::RunResult r = testing_files::Run("rm -rf '" + installation + "' && cp -a '" +
                                                  pristine + "' '" + installation + "'");
  if (r.status != 0) return false;
  reliability::PlaceProgram(TESKAR_BINARY, installation);
  return true;
}

bool Succeeded(const ProgramRun& run) {
  return run.status == 0 && run.output.find(reliability::SuccessLine()) != std::string::npos;
}

TEST(KillTest, KilledImportsLeaveThePreviousOrTheCompleteArchiveAndTheNextRunSucceeds) {
  const long kills = EnvNumber("TESKAR_KILLS", 5);
  const long scale = EnvNumber("TESKAR_KILL_SCALE", 200000);
  const unsigned seed = static_cast<unsigned>(EnvNumber("TESKAR_KILL_SEED", 20251222));
  const std::string exportFile = "exports/airport-fraction.dex";
  const std::string archive = "system/airport.epd";

  TempFolder scratch(false);
  std::string pristine = scratch.path() + "/pristine";
  std::string installation = scratch.path() + "/zelvane";
  std::string why;
  ASSERT_TRUE(reliability::MakeSample(
      pristine, "--tables airport --scale " + std::to_string(scale) + " --export-fraction 0.05",
      &why))
      << why;
  const Bytes previous = testing_files::ReadFile(pristine + "/" + archive);

  // The clean import: its result and how long it takes.
  ASSERT_TRUE(Restore(pristine, installation));
  const std::set<std::string> filesBefore = FilesBelow(installation);
  ProgramRun clean = RunProgram(installation, exportFile, {}, scratch.path());
  ASSERT_TRUE(Succeeded(clean)) << clean.output;
  const EpdContents expected = ReadEpd(installation + "/" + archive);
  ASSERT_TRUE(expected.ok && expected.checksumsHold);
  ASSERT_EQ(FilesBelow(installation), filesBefore);
  // Moments are drawn over the shortest run seen, so that nearly every one falls
  // inside the run. Runs that end first do not count. The loop goes on until `kills`
  // processes were killed (at most three times as many runs).
  double span = clean.seconds;

  std::mt19937 random(seed);
  int runs = 0, killed = 0, keptPrevious = 0, completeNew = 0, leftFiles = 0;
  while (killed < kills && runs < 3 * kills) {
    double at = std::uniform_real_distribution<double>(0.0, span)(random);
    SCOPED_TRACE("run " + std::to_string(runs) + ", kill at " + std::to_string(at) + " s (seed " +
                 std::to_string(seed) + ")");
    ++runs;
    ASSERT_TRUE(Restore(pristine, installation));
    ProgramRun run = RunProgram(installation, exportFile, {}, scratch.path(), at);
    if (run.killed) {
      ++killed;
    } else {
      EXPECT_TRUE(Succeeded(run)) << run.output;
      span = std::min(span, run.seconds);
    }

    Bytes now = testing_files::ReadFile(installation + "/" + archive);
    if (now == previous) {
      ++keptPrevious;
    } else {
      EpdContents c = ReadEpd(installation + "/" + archive);
      EXPECT_TRUE(c.ok && c.checksumsHold) << "a torn archive after the kill";
      EXPECT_TRUE(SameContents(c, expected, &why)) << "an archive that is neither: " << why;
      ++completeNew;
    }
    if (FilesBelow(installation) != filesBefore) ++leftFiles;

    EXPECT_EQ(reliability::FilesOutside(scratch.path(), {"pristine", "zelvane"}),
              std::set<std::string>())
        << "written outside the installation";

    ProgramRun next = RunProgram(installation, exportFile, {}, scratch.path());
    EXPECT_TRUE(Succeeded(next)) << next.output;
    EpdContents after = ReadEpd(installation + "/" + archive);
    EXPECT_TRUE(after.ok && after.checksumsHold);
    EXPECT_TRUE(SameContents(after, expected, &why)) << "the next run's archive: " << why;
    EXPECT_EQ(FilesBelow(installation), filesBefore) << "the next run left files behind";
  }
  EXPECT_EQ(killed, kills) << "too many runs ended before their moment";
  printf(
      "kill test: %d runs of about %.2f s on %ld airports, seed %u: %d killed (%d left loose "
      "files); archive afterwards: %d the previous one, %d the complete new one; every "
      "following run succeeded with the clean result\n",
      runs, span, scale, seed, killed, leftFiles, keptPrevious, completeNew);
}

}  // namespace
