// teskwin's message operations and run hooks, called directly: which status line each
// one sets and clears, that every change reaches the controls at once, that nothing
// happens without a current dialog, the two boxes, and the buttons around a run.

#include "dialog/dialog_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialog/import_app.h"
#include "dialog/import_dialog.h"
#include "dialog/resource.h"
#include "import/install_locator.h"
#include "import/run_frontend.h"
#include "tests/dialog/installation.h"
#include "tests/dialog/stand_in_window_system.h"

namespace {

using dialog_test::RegisteredInstallation;
using dialog_test::WorkingFolder;
using stand_in::ScopedStandIn;
using stand_in::Shown;
using stand_in::StandInWindowSystem;
using stand_in::StatusLines;
using stand_in::Window;

// Runs `body` inside a modal import dialog that is the current dialog, then closes it.
void InsideDialog(StandInWindowSystem& system, std::function<void(Window&)> body) {
  system.actions.push_back(StandInWindowSystem::Run(body));
  system.actions.push_back(StandInWindowSystem::Click(IDC_DONE));
  ImportDialog dialog;
  theApp.SetMainWindow(&dialog);
  CurrentDialog = &dialog;
  dialog.DoModal();
  CurrentDialog = nullptr;
  theApp.SetMainWindow(nullptr);
}

TEST(DialogReportTest, EachOperationSetsItsLineAndClearsTheLinesBelow) {
  struct Step {
    std::function<void()> call;
    StatusLines shown;
  };
  ScopedStandIn system;
  InsideDialog(*system, [&](Window& window) {
    Step steps[] = {
        {[] { ReportProgress("1 of 2 records indexed"); },
         {"Click 'Import' to import a .DEX file.", "", "1 of 2 records indexed"}},
        {[] { ReportStep("Rebuilding AIRPORT.DBI index..."); },
         {"Click 'Import' to import a .DEX file.", "Rebuilding AIRPORT.DBI index...", ""}},
        {[] { ReportProgress("2 of 2 records indexed"); },
         {"Click 'Import' to import a .DEX file.", "Rebuilding AIRPORT.DBI index...",
          "2 of 2 records indexed"}},
        {[] { ReportHeading("C:\\data\\new.dex"); }, {"C:\\data\\new.dex", "", ""}},
        {[] { ReportStep("Importing .DEX file into database records..."); },
         {"C:\\data\\new.dex", "Importing .DEX file into database records...", ""}},
        {[] { ReportProgress(""); },
         {"C:\\data\\new.dex", "Importing .DEX file into database records...", ""}},
    };
    for (Step& step : steps) {
      size_t before = system->pushes.size();
      step.call();
      EXPECT_EQ(Shown(window), step.shown);
      // Every line set is pushed at once, not when the dialog next exchanges data.
      ASSERT_GT(system->pushes.size(), before);
      EXPECT_EQ(system->pushes.back(), step.shown);
    }
  });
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
    RunStarted("C:\\data\\new.dex");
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
