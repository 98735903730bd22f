// teskwin's message operations and run hooks, called directly: which status line each
// one sets and clears, when a change reaches the controls, the keep-alive hook and
// the input it leaves alone, that nothing happens without a current dialog, the two
// boxes, and the buttons around a run.

#include "dialog/dialog_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialog/dialog_run.h"
#include "dialog/import_app.h"
#include "dialog/import_dialog.h"
#include "dialog/resource.h"
#include "dialog/update_pace.h"
#include "foundation/safe_point.h"
#include "import/install_locator.h"
#include "tests/dialog/installation.h"
#include "tests/dialog/stand_in_window_system.h"

using namespace teskar;

namespace {

using dialog_test::RegisteredInstallation;
using dialog_test::WorkingFolder;
using stand_in::ScopedStandIn;
using stand_in::Shown;
using stand_in::StandInWindowSystem;
using stand_in::StatusLines;
using stand_in::Window;

// Runs `body` inside a modal import dialog that is the current dialog, then closes it
// with "Done"; returns what the dialog ended with.
int InsideDialog(StandInWindowSystem& system, std::function<void(Window&)> body) {
  system.actions.push_back(StandInWindowSystem::Run(body));
  system.actions.push_back(StandInWindowSystem::Click(IDC_DONE));
  ImportDialog dialog;
  theApp.SetMainWindow(&dialog);
  CurrentDialog = &dialog;
  int result = dialog.DoModal();
  CurrentDialog = nullptr;
  theApp.SetMainWindow(nullptr);
  return result;
}

constexpr int64_t kNeverDue = int64_t{1} << 40;

// Each operation's lines, with the pace forced small (every change reaches the window)
// and large (a count waits, a heading or a step does not). The stand-in's clock stands
// still, so with the large pace only the operations that push at once push.
TEST(DialogReportTest, EachOperationSetsItsLineAndClearsTheLinesBelow) {
  struct Step {
    std::function<void()> call;
    StatusLines lines;
    bool atOnce;  // reaches the window whatever the pace
  };
  const Step steps[] = {
      {[] { ReportStep("Rebuilding AIRPORT.DBI index..."); },
       {"Click 'Import' to import a .DEX file.", "Rebuilding AIRPORT.DBI index...", ""},
       true},
      {[] { ReportProgress("1 of 2 records indexed"); },
       {"Click 'Import' to import a .DEX file.", "Rebuilding AIRPORT.DBI index...",
        "1 of 2 records indexed"},
       false},
      {[] { ReportStep("Rebuilding APRTSTAT.DBI index..."); },
       {"Click 'Import' to import a .DEX file.", "Rebuilding APRTSTAT.DBI index...", ""},
       true},
      {[] { ReportProgress("2 of 2 records indexed"); },
       {"Click 'Import' to import a .DEX file.", "Rebuilding APRTSTAT.DBI index...",
        "2 of 2 records indexed"},
       false},
      {[] { ReportHeading("C:\\data\\new.dex"); }, {"C:\\data\\new.dex", "", ""}, true},
      {[] { ReportStep("Importing .DEX file into database records..."); },
       {"C:\\data\\new.dex", "Importing .DEX file into database records...", ""},
       true},
  };
  for (int64_t pace : {int64_t{0}, kNeverDue}) {
    SCOPED_TRACE(pace == 0 ? "small pace" : "large pace");
    ScopedStandIn system;
    SetUpdatePace(pace);
    InsideDialog(*system, [&](Window& window) {
      for (const Step& step : steps) {
        SCOPED_TRACE(step.lines.top + " / " + step.lines.middle + " / " + step.lines.bottom);
        size_t before = system->pushes.size();
        step.call();
        if (pace == 0 || step.atOnce) {
          // One push, with the operation's whole change.
          ASSERT_EQ(system->pushes.size(), before + 1);
          EXPECT_EQ(system->pushes.back(), step.lines);
          EXPECT_EQ(Shown(window), step.lines);
        } else {
          EXPECT_EQ(system->pushes.size(), before) << "a count was pushed before its pace";
        }
      }
      // The latest text of each line wins: an unchanged line is not pushed again.
      size_t before = system->pushes.size();
      ReportStep("Importing .DEX file into database records...");
      ReportProgress("");
      EXPECT_EQ(system->pushes.size(), before);
    });
  }
}

// A count every 10 ms: none goes out before it has waited a pace, nor before the last
// count shown is a pace old; a count that waits at the run's end is shown then.
TEST(DialogReportTest, CountsReachTheWindowOncePerPaceAndTheLatestWins) {
  ScopedStandIn system;
  SetUpdatePace(50);
  std::vector<std::pair<int64_t, std::string>> shown;
  InsideDialog(*system, [&](Window& window) {
    ReportStep("Rebuilding WAYPOINT.DBI index...");
    system->afterPush = [&](Window& w) {
      shown.emplace_back(system->clock, w.controls[IDC_BOTTOM_LINE].text);
    };
    for (int i = 0; i <= 12; ++i) {
      system->clock = 100 + 10 * i;
      ReportProgress((std::to_string(i * 100) + " of 1300 records indexed").c_str());
    }
    system->afterPush = nullptr;
    EXPECT_EQ(window.controls[IDC_BOTTOM_LINE].text, "1100 of 1300 records indexed");
    RunEnds();
    EXPECT_EQ(window.controls[IDC_BOTTOM_LINE].text, "1200 of 1300 records indexed")
        << "the count that waited was lost at the run's end";
  });
  EXPECT_EQ(shown, (std::vector<std::pair<int64_t, std::string>>{
                       {150, "500 of 1300 records indexed"},
                       {210, "1100 of 1300 records indexed"},
                   }));
}

// The keep-alive hook, called as the run's safe points call it. A build reports its
// counts in one burst after its work, and none of them goes out by itself: the hook
// shows the latest at the next safe point, once the last count shown is a pace old,
// and handles paint messages at most once a pace. Input waits in the queue until the
// run ends and is then dropped, so the queued Escape never closes the dialog and the
// script's "Done" does.
TEST(DialogReportTest, KeepAliveHookPaintsAtItsPaceAndInputQueuedMeanwhileIsDropped) {
  RegisteredInstallation installation;
  LocateInstallation();
  ScopedStandIn system;
  SetUpdatePace(50);
  int result = InsideDialog(*system, [&](Window& window) {
    RunBegins("C:\\data\\new.dex");
    ReportStep("Rebuilding AIRPORT.DBI index...");
    system->clock = 10;
    ReportProgress("0 of 300 records indexed");
    ReportProgress("200 of 300 records indexed");  // the burst: nothing goes out
    EXPECT_EQ(window.controls[IDC_BOTTOM_LINE].text, "");
    system->queuedInput.push_back(StandInWindowSystem::PressEscape());
    system->queuedInput.push_back(StandInWindowSystem::Click(IDC_IMPORT));
    window.needsPaint = true;

    system->clock = 20;
    AtSafePoint();
    EXPECT_EQ(window.controls[IDC_BOTTOM_LINE].text, "200 of 300 records indexed");
    EXPECT_EQ(system->paintHandlings, 1);
    EXPECT_FALSE(window.needsPaint) << "the waiting paint message was not handled";
    EXPECT_EQ(system->queuedInput.size(), 2u) << "the hook handled input";

    // The next build's burst, 40 ms after the last count shown: it waits.
    system->clock = 30;
    ReportStep("Rebuilding APRTSTAT.DBI index...");
    ReportProgress("200 of 300 records indexed");
    system->clock = 60;
    AtSafePoint();
    EXPECT_EQ(window.controls[IDC_BOTTOM_LINE].text, "");
    EXPECT_EQ(system->paintHandlings, 1);

    system->clock = 70;
    AtSafePoint();
    EXPECT_EQ(window.controls[IDC_BOTTOM_LINE].text, "200 of 300 records indexed");
    EXPECT_EQ(system->paintHandlings, 2);

    // Only the thread that ran the run's beginning may touch the window.
    system->clock = 200;
    ReportStep("Rebuilding APRTGLOB.DBI index...");
    ReportProgress("100 of 300 records indexed");
    std::thread([] { AtSafePoint(); }).join();
    EXPECT_EQ(system->paintHandlings, 2) << "the hook ran on another thread";
    EXPECT_EQ(window.controls[IDC_BOTTOM_LINE].text, "");

    EXPECT_EQ(system->queuedInput.size(), 2u);
    RunEnds();
    EXPECT_EQ(system->inputDropped, 2u);
    EXPECT_EQ(window.controls[IDC_BOTTOM_LINE].text, "100 of 300 records indexed")
        << "a count that waited was lost at the run's end";
    EXPECT_TRUE(window.controls[IDC_DONE].enabled);
  });
  EXPECT_EQ(result, IDC_DONE) << "input queued during the run acted after it";
  EXPECT_TRUE(system->actions.empty());
  EXPECT_EQ(system->fileRequests.size(), 0u);
  std::vector<std::string> paints;
  for (const std::string& event : system->events) {
    if (event.rfind("paint", 0) == 0) paints.push_back(event);
  }
  EXPECT_EQ(paints, std::vector<std::string>{"paint message 102"});
}

// Whatever the pace, what the run reported last reaches the window before a box
// hides it or the run returns; a box also finds the input queue empty, so a key
// pressed during the run cannot close it unseen.
TEST(DialogReportTest, TextsThatWaitReachTheWindowBeforeABoxOrTheRunsEnd) {
  RegisteredInstallation installation;
  LocateInstallation();
  struct Case {
    const char* name;
    std::function<void()> end;
    StatusLines lines;
  } cases[] = {
      {"run ends",
       [] { RunEnds(); },
       {"C:\\data\\new.dex", "Rebuilding AIRPORT.DBI index...", "200 of 300 records indexed"}},
      {"warning box",
       [] { RunCheckFailed("Corrupt database import file."); },
       {"C:\\data\\new.dex", "Rebuilding AIRPORT.DBI index...", "200 of 300 records indexed", false,
        false}},
      {"success",
       [] { RunCompleted("C:\\data\\new.dex"); },
       {"Click 'Import' to import a .DEX file.", "C:\\data\\new.dex",
        "Import successfully completed.", false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStandIn system;
    SetUpdatePace(kNeverDue);
    StatusLines duringBox;
    size_t queuedDuringBox = 99;
    system->whileBoxShown = [&](const stand_in::MessageBoxShown&) {
      duringBox = Shown(*system->Last(IDD_IMPORT_DIALOG));
      queuedDuringBox = system->queuedInput.size();
    };
    InsideDialog(*system, [&](Window& window) {
      RunBegins("C:\\data\\new.dex");
      ReportStep("Rebuilding AIRPORT.DBI index...");
      ReportProgress("100 of 300 records indexed");
      ReportProgress("200 of 300 records indexed");
      system->queuedInput.push_back(StandInWindowSystem::PressEscape());
      c.end();
      EXPECT_EQ(Shown(window), c.lines);
      RunEnds();
    });
    if (!system->boxes.empty()) {
      EXPECT_EQ(duringBox, c.lines);
      EXPECT_EQ(queuedDuringBox, 0u);
    }
    EXPECT_TRUE(system->actions.empty()) << "the queued Escape closed the dialog";
  }
}

TEST(DialogReportTest, ErrorBoxShowsTheTextsThatWaitedFirst) {
  ScopedStandIn system;
  SetUpdatePace(kNeverDue);
  system->whileBoxShown = [&](const stand_in::MessageBoxShown&) {
    fprintf(stderr, "bottom line: %s\n",
            system->Last(IDD_IMPORT_DIALOG)->controls[IDC_BOTTOM_LINE].text.c_str());
  };
  EXPECT_EXIT(InsideDialog(*system,
                           [](Window&) {
                             ReportStep("Rebuilding AIRPORT.DBI index...");
                             ReportProgress("200 of 300 records indexed");
                             FatalError("Import interrupted.");
                           }),
              ::testing::ExitedWithCode(255),
              "\\[Error box\\] Import interrupted\\.\nbottom line: 200 of 300 records indexed\n");
}

TEST(DialogReportTest, StatusOperationsWithoutACurrentDialogDoNothing) {
  RegisteredInstallation installation;
  LocateInstallation();
  ScopedStandIn system;
  ReportHeading("a");
  ReportStep("b");
  ReportProgress("c");
  RunBegins("d");
  RunCompleted("e");
  RunEnds();
  EXPECT_TRUE(system->pushes.empty());
  EXPECT_TRUE(system->windows.empty());
  EXPECT_TRUE(system->boxes.empty());
}

TEST(DialogReportTest, WarningBoxNeedsNoDialogAndTheProgramGoesOn) {
  ScopedStandIn system;
  ShowWarning("Invalid record size in export file.");
  RunCheckFailed("Corrupt database import file.");
  ASSERT_EQ(system->boxes.size(), 2u);
  EXPECT_EQ(system->boxes[0].text, "Invalid record size in export file.");
  EXPECT_EQ(system->boxes[0].title, "Warning");
  EXPECT_EQ(system->boxes[0].icon, toolkit::MessageIcon::kWarning);
  EXPECT_EQ(system->boxes[1].text, "Corrupt database import file.");
  EXPECT_EQ(system->boxes[1].title, "Warning");
}

TEST(DialogReportTest, FatalErrorShowsTheErrorBoxThenEndsWithMinusOne) {
  ScopedStandIn system;
  system->whileBoxShown = [](const stand_in::MessageBoxShown& box) {
    fprintf(stderr, "icon is error: %d\n", box.icon == toolkit::MessageIcon::kError);
  };
  EXPECT_EXIT(FatalError("List index out of range."), ::testing::ExitedWithCode(255),
              "\\[Error box\\] List index out of range\\.\nicon is error: 1");
}

TEST(DialogReportTest, RunHooksKeepTheButtonsOffFromBeginningToEnd) {
  RegisteredInstallation installation;
  LocateInstallation();
  ScopedStandIn system;
  InsideDialog(*system, [&](Window& window) {
    ASSERT_EQ(chdir("/"), 0);
    RunBegins("C:\\data\\new.dex");
    EXPECT_EQ(Shown(window), (StatusLines{"C:\\data\\new.dex", "", "", false, false}));
    EXPECT_EQ(WorkingFolder(), installation.folder());
    ReportStep("Extracting files from Airport pod file...");
    EXPECT_EQ(Shown(window),
              (StatusLines{"C:\\data\\new.dex", "Extracting files from Airport pod file...", "",
                           false, false}));
    RunCompleted("C:\\data\\new.dex");
    EXPECT_EQ(Shown(window),
              (StatusLines{"Click 'Import' to import a .DEX file.", "C:\\data\\new.dex",
                           "Import successfully completed.", false, false}));
    RunEnds();
    EXPECT_TRUE(window.controls[IDC_DONE].enabled);
    EXPECT_TRUE(window.controls[IDC_IMPORT].enabled);
  });
  EXPECT_TRUE(system->boxes.empty()) << "the dialog's run printed or boxed a framing line";
}

TEST(DialogReportTest, ButtonsAreLeftAloneWhenTheDialogHasNoWindow) {
  RegisteredInstallation installation;
  LocateInstallation();
  ScopedStandIn system;
  ImportDialog dialog;
  CurrentDialog = &dialog;
  RunBegins("x.dex");
  RunEnds();
  ReportStep("kept");
  CurrentDialog = nullptr;
  EXPECT_TRUE(system->pushes.empty());
}

}  // namespace
