// The console's reporter and its ends of a run as they land on standard output:
// exact framing lines around a run, silence for running counts, and clock texts of
// fixed width in MM/DD/YY and HH:MM:SS.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "console/console_report.h"
#include "import/run_clock.h"
#include "tests/console/console_programs.h"

using namespace teskar;

namespace {

std::string Captured(void (*call)()) {
  ::testing::internal::CaptureStdout();
  call();
  fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

std::string LocalText(const char* format) {
  time_t now = time(nullptr);
  char text[16] = {};
  strftime(text, sizeof text, format, localtime(&now));
  return text;
}

TEST(ConsoleFrontend, HooksPrintTheFramingLinesExactly) {
  const std::string stamp = "##/##/## at ##:##:##";
  struct Case {
    const char* name;
    void (*call)();
    std::string shape;  // the whole output; each '#' stands for a digit
  } cases[] = {
      {"run started", [] { ConsoleReporter().ReportHeading("data\\a.dex"); },
       "\nTESKAR - importing file data\\a.dex\nStarted:   " + stamp + "\n\n"},
      {"run completed", [] { EndRun({RunResult::kCompleted, ""}); },
       "\nEnded:     " + stamp + "\nTESKAR - Successfully completed!\n"},
      {"nothing to do, silently", [] { EndRun({RunResult::kNothingToDo, ""}); }, ""},
      {"step line", [] { ConsoleReporter().ReportStep("Rebuilding AIRPORT.DBI index..."); },
       "Rebuilding AIRPORT.DBI index...\n"},
      {"running counts not shown", [] { ConsoleReporter().ReportProgress("100 of 260 records indexed"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = Captured(c.call);
    EXPECT_TRUE(console_programs::HasShape(out, c.shape)) << "got: " << out;
  }
}

TEST(ConsoleFrontend, FailedCheckEndsTheProcessWithItsText) {
  EXPECT_EXIT(
      {
        EndRun({RunResult::kCheckFailed, "Corrupt database import file."});
        fprintf(stderr, "returned");
      },
      ::testing::ExitedWithCode(255), "^$");
  EXPECT_EXIT(FatalError("x"), ::testing::ExitedWithCode(255), "^$");
}

TEST(RunClock, TextsFollowTheLocalClock) {
  // The clock may tick between the readings; one of the two neighbours must match.
  for (int i = 0; i < 2; ++i) {
    struct Reading {
      void (*text)(char[9]);
      const char* format;
    } readings[] = {{DateText, "%m/%d/%y"}, {TimeText, "%H:%M:%S"}};
    for (const Reading& r : readings) {
      std::string before = LocalText(r.format);
      char text[9];
      memset(text, 'Z', sizeof text);
      r.text(text);
      std::string after = LocalText(r.format);
      EXPECT_EQ(text[8], '\0');
      EXPECT_TRUE(text == before || text == after) << text << " vs " << before << "/" << after;
    }
  }
}

}  // namespace
