// teskwin's start-up code paths on the stand-in window system. No installation; an
// empty command tail (the modal dialog); a tail of blanks; a tail naming an export
// (the modeless dialog and one run), with or without the quotes of a dropped file.
// And the fatal ends that leave with exit status -1.

#include "dialog/import_app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog/import_dialog.h"
#include "dialog/resource.h"
#include "tests/dialog/installation.h"
#include "tests/dialog/stand_in_window_system.h"

namespace {

using dialog_test::RegisteredInstallation;
using stand_in::ScopedStandIn;
using stand_in::StandInWindowSystem;
using stand_in::StatusLines;
using stand_in::Window;

// Writes the number of windows made so far next to the box, so a death test can tell
// whether the process showed a dialog before it ended.
void CountWindowsAtBoxes(StandInWindowSystem& system) {
  system.whileBoxShown = [&system](const stand_in::MessageBoxShown&) {
    fprintf(stderr, "windows made: %zu\n", system.windows.size());
  };
}

// `text` with the characters a death test's pattern treats specially escaped.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (strchr("\\^$.[]|()?*+{}", c) != nullptr) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool ShownOnTop(const StandInWindowSystem& system, const std::string& text) {
  for (const StatusLines& lines : system.pushes) {
    if (lines.top == text) return true;
  }
  return false;
}

TEST(ImportAppTest, NoInstallationShowsTheErrorBeforeAnyDialog) {
  RegisteredInstallation installation;
  ASSERT_EQ(remove((installation.prefix() + "/system.reg").c_str()), 0);
  ScopedStandIn system;
  CountWindowsAtBoxes(*system);
  EXPECT_EXIT(theApp.Run("teskwin.exe"), ::testing::ExitedWithCode(255),
              "\\[Error box\\] Zelvane cannot be located on this machine\\.\nwindows made: 0\n");
}

TEST(ImportAppTest, EmptyTailShowsTheDialogModallyUntilDone) {
  RegisteredInstallation installation;
  ScopedStandIn system;
  ImportDialog* current = nullptr;
  toolkit::Dialog* main = nullptr;
  system->actions.push_back(StandInWindowSystem::Run([&](Window&) {
    current = CurrentDialog;
    main = theApp.MainWindow();
  }));
  system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
  EXPECT_EQ(theApp.Run("\"C:\\Zelvane\\teskwin.exe\""), 0);
  EXPECT_TRUE(system->threeDControls);
  EXPECT_EQ(system->events, (std::vector<std::string>{"modal 102", "destroy 102"}));
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(main, current) << "the dialog must be the main window while it is up";
  EXPECT_EQ(CurrentDialog, nullptr);
  EXPECT_EQ(theApp.MainWindow(), nullptr);
  EXPECT_EQ(dialog_test::WorkingFolder(), installation.folder());
}

TEST(ImportAppTest, EscapeClosesTheDialogToo) {
  RegisteredInstallation installation;
  ScopedStandIn system;
  system->actions.push_back(StandInWindowSystem::PressEscape());
  EXPECT_EQ(theApp.Run("teskwin.exe"), 0);
  EXPECT_EQ(system->events, (std::vector<std::string>{"modal 102", "destroy 102"}));
}

TEST(ImportAppTest, TailOfBlanksEndsWithoutShowingAnything) {
  RegisteredInstallation installation;
  ScopedStandIn system;
  EXPECT_EQ(theApp.Start("     "), 0);
  EXPECT_TRUE(system->windows.empty());
  EXPECT_TRUE(system->boxes.empty());
  EXPECT_TRUE(system->threeDControls) << "start-up ran its first steps before the tail";
}

TEST(ImportAppTest, TailNamingAnExportImportsItAtOnceAndEnds) {
  RegisteredInstallation installation;
  // Any extension: this code path does not check it. The header names no table, so the run
  // ends silently after showing the path.
  std::string path = installation.WriteExport("plain.txt", "NO_SUCH_TABLE.DBD", 10, 40);
  ScopedStandIn system;
  EXPECT_EQ(theApp.Run(("teskwin.exe    " + path + "   ").c_str()), 0);
  EXPECT_EQ(system->events, (std::vector<std::string>{"modeless 102", "show 102", "destroy 102"}));
  EXPECT_TRUE(ShownOnTop(*system, path)) << "the run did not get the trimmed tail";
  EXPECT_TRUE(system->boxes.empty());
  EXPECT_TRUE(system->actions.empty());
  EXPECT_EQ(CurrentDialog, nullptr);
  EXPECT_EQ(theApp.MainWindow(), nullptr);
  Window* window = system->Last(IDD_IMPORT_DIALOG);
  EXPECT_TRUE(window->controls[IDC_DONE].enabled);
  EXPECT_TRUE(window->controls[IDC_IMPORT].enabled);
}

TEST(ImportAppTest, QuotedTailNamingAPathWithABlankIsThatPath) {
  RegisteredInstallation installation;
  testing_files::MakeFolders(installation.exports() + "/my exports");
  std::string path =
      installation.WriteExport("my exports/ils update.dex", "NO_SUCH_TABLE.DBD", 10, 40);
  ScopedStandIn system;
  // As the system hands over a dropped file: the program name and the path each in
  // quotes. The header names no table, so the run ends silently after the path shows.
  EXPECT_EQ(theApp.Run(("\"C:\\Zelvane\\teskwin.exe\" \"" + path + "\"").c_str()), 0);
  EXPECT_TRUE(ShownOnTop(*system, path)) << "the run did not get the path without its quotes";
  EXPECT_TRUE(system->boxes.empty());
}

TEST(ImportAppTest, TailWithAQuoteInsideIsNotFound) {
  RegisteredInstallation installation;
  std::string path = installation.WriteExport("new.dex", "NO_SUCH_TABLE.DBD", 10, 40);
  std::string folder = path.substr(0, path.rfind('/'));
  struct Case {
    const char* name;
    std::string tail;
    std::string shown;
  } cases[] = {
      {"quote inside a quoted path", "\"" + folder + "/\"new.dex\"", folder + "/\"new.dex"},
      {"quoted path followed by more", "\"" + path + "\" x", "\"" + path + "\" x"},
      {"opening quote only", "\"" + path, "\"" + path},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStandIn system;
    CountWindowsAtBoxes(*system);
    EXPECT_EXIT(theApp.Run(("teskwin.exe " + c.tail).c_str()), ::testing::ExitedWithCode(255),
                "\\[Error box\\] File not found: " + Escaped(c.shown) + "\\.\nwindows made: 1\n");
  }
}

TEST(ImportAppTest, MissingExportChosenInTheDialogEndsTheProgramWithMinusOne) {
  RegisteredInstallation installation;
  ScopedStandIn system;
  std::string path = installation.exports() + "/gone.dex";
  system->fileAnswers.push_back(path);
  system->actions.push_back(StandInWindowSystem::Click(IDC_IMPORT));
  system->actions.push_back(StandInWindowSystem::Click(IDC_DONE));
  EXPECT_EXIT(theApp.Run("teskwin.exe"), ::testing::ExitedWithCode(255),
              "\\[Error box\\] File not found: " + path + "\\.\n");
}

}  // namespace
