// The import dialog's own behaviour on the stand-in window system: what its
// initialisation leaves on screen, the About entry and command, the minimised icon,
// the open-file dialog it asks with, and which chosen files it imports.

#include "dialog/import_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/import_app.h"
#include "dialog/resource.h"
#include "import/install_locator.h"
#include "tests/dialog/installation.h"
#include "tests/dialog/stand_in_window_system.h"

using namespace teskar;

namespace {

using dialog_test::RegisteredInstallation;
using dialog_test::WorkingFolder;
using stand_in::ScopedStandIn;
using stand_in::StandInWindowSystem;
using stand_in::StatusLines;
using stand_in::Window;

const char kPrompt[] = "Click 'Import' to import a .DEX file.";
constexpr int kAboutOk = 1;  // the About box's OK button, the system's OK identifier

// The dialog as the application puts it on screen: main window and current dialog.
class OnScreen {
 public:
  // Both globals point at the caller's dialog without owning it, so the dialog must outlive this
  // object.
  explicit OnScreen(ImportDialog& dialog) {
    theApp.SetMainWindow(&dialog);
    CurrentDialog = &dialog;
  }
  // Both pointers go back to null, not to their earlier values, so one OnScreen must not be nested
  // inside another.
  ~OnScreen() {
    CurrentDialog = nullptr;
    theApp.SetMainWindow(nullptr);
  }
};

// Runs a modal import dialog through `actions`, then closes it with "Done".
void RunDialog(StandInWindowSystem& system, std::vector<stand_in::Action> actions) {
  // The script runs in queue order, so the closing click on "Done" has to be appended last.
  // Anything after it would find the dialog gone.
  for (auto& action : actions) system.actions.push_back(std::move(action));
  system.actions.push_back(StandInWindowSystem::Click(IDC_DONE));
  ImportDialog dialog;
  // Declared after the dialog and therefore destroyed before it, which clears the two globals
  // while the dialog still exists.
  OnScreen onScreen(dialog);
  EXPECT_EQ(dialog.DoModal(), IDC_DONE);
  // DoModal returns once the dialog ends, even if steps are still queued. An empty queue shows
  // that each step was really played, so a test cannot pass on a script that was cut short.
  EXPECT_TRUE(system.actions.empty()) << "the dialog closed before the script's end";
}

TEST(ImportDialogTest, InitialisationShowsThePromptAndNeverTheTemplateTexts) {
  ScopedStandIn system;
  // Filled by the first scripted step, which sees the window after initialisation and before any
  // input.
  StatusLines onInit;
  RunDialog(*system, {StandInWindowSystem::Run([&](Window& window) {
    onInit = stand_in::Shown(window);
    EXPECT_EQ(window.largeIcon, StandInWindowSystem::ApplicationIcon());
    EXPECT_EQ(window.smallIcon, StandInWindowSystem::ApplicationIcon());
  })});
  EXPECT_EQ(onInit, (StatusLines{kPrompt, "", "", true, true}));
  // The first push is the toolkit's own, with the three empty members.
  ASSERT_FALSE(system->pushes.empty());
  EXPECT_EQ(system->pushes.front(), (StatusLines{"", "", "", true, true}));
  // Every push is examined, not just the state at the end, so a template text that showed for a
  // moment before the prompt replaced it would fail too.
  for (const StatusLines& lines : system->pushes) {
    EXPECT_NE(lines.top, "Static");
    EXPECT_NE(lines.middle, "Static");
    EXPECT_NE(lines.bottom, "Static");
  }
}

// An expected menu lists its entries in order: "-" is the separator, and an entry is its command
// identifier, a colon and its text. The 16 is IDM_ABOUTBOX.
TEST(ImportDialogTest, AboutEntryAppendedOnlyToAWindowWithASystemMenu) {
  struct Case {
    const char* name;
    bool hasMenu;
    const char* aboutText;
    std::vector<std::string> menu;
  } cases[] = {
      {"the template's window has no system menu",
       false,
       "&About Zelvane Database Import Utility...",
       {}},
      {"a window with a menu gets a separator and the entry",
       true,
       "&About Zelvane Database Import Utility...",
       {"-", "16:&About Zelvane Database Import Utility..."}},
      {"an empty string resource adds nothing", true, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStandIn system;
    // The menu flag and the string have to be set before RunDialog, because the entry is added
    // while the dialog initialises.
    system->importDialogHasSystemMenu = c.hasMenu;
    system->strings[IDS_ABOUTBOX] = c.aboutText;
    RunDialog(*system, {});
    EXPECT_EQ(system->Last(IDD_IMPORT_DIALOG)->systemMenu, c.menu);
  }
}

// The system uses the low four bits of a system command for itself, so they must be masked off
// before comparing. IDM_ABOUTBOX is 16: 16 | 0x000F is 31, which masks back to 16 and opens the
// box, while 16 | 0x0100 is 272, which stays 272 and goes to the default handling, as does 0xF020
// (61472).
TEST(ImportDialogTest, AboutCommandShowsTheAboutBoxOverTheDialogWhateverItsLowBits) {
  ScopedStandIn system;
  Window* importWindow = nullptr;
  RunDialog(*system, {
                         StandInWindowSystem::Run([&](Window& window) { importWindow = &window; }),
                         StandInWindowSystem::SystemCommand(IDM_ABOUTBOX),
                         StandInWindowSystem::Click(kAboutOk),
                         StandInWindowSystem::SystemCommand(IDM_ABOUTBOX | 0x000F),
                         StandInWindowSystem::PressEscape(),
                         StandInWindowSystem::SystemCommand(0xF020),  // minimise
                         StandInWindowSystem::SystemCommand(IDM_ABOUTBOX | 0x0100),
                     });
  // Each "modal 100" is followed by its own "destroy 100" before the next command. The OK click
  // and the Escape therefore closed the About box, and the import dialog stayed up until the final
  // "Done".
  EXPECT_EQ(system->events,
            (std::vector<std::string>{"modal 102", "modal 100", "destroy 100", "modal 100",
                                      "destroy 100", "default syscommand 61472",
                                      "default syscommand 272", "destroy 102"}));
  Window* about = system->Last(IDD_ABOUTBOX);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->owner, importWindow) << "the About box must be owned by the dialog";
}

TEST(ImportDialogTest, MinimisedDialogPaintsTheIconInTheMiddle) {
  // The expected positions follow (client - icon + 1) / 2 on each axis, in integer division. For
  // 340 by 127 and a 32 by 32 icon, that is 309 / 2 = 154 and 96 / 2 = 48. For an empty client it
  // is -31 / 2 = -15, since the division truncates towards zero.
  struct Case {
    const char* name;
    toolkit::Size client;
    toolkit::Size icon;
    const char* drawn;
  } cases[] = {
      {"usual client and icon", {340, 127}, {32, 32}, "icon 154,48"},
      {"odd difference rounds up", {33, 34}, {32, 32}, "icon 1,1"},
      {"even difference", {36, 36}, {32, 32}, "icon 2,2"},
      {"small icons", {160, 24}, {16, 16}, "icon 72,4"},
      {"client smaller than the icon", {0, 0}, {32, 32}, "icon -15,-15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStandIn system;
    system->iconSize = c.icon;
    // The client size is set from a step because the window exists only once the dialog is up.
    // Paint(true) is the minimised case and draws the icon; Paint(false) must fall through to the
    // default painting.
    RunDialog(*system, {StandInWindowSystem::Run([&](Window& window) { window.client = c.client; }),
                        StandInWindowSystem::Paint(true), StandInWindowSystem::Paint(false)});
    // The order matters: the background is erased before the icon is drawn, or the erase would
    // wipe it out, and both happen between the begin and the end of the paint.
    EXPECT_EQ(system->events,
              (std::vector<std::string>{"modal 102", "paint-begin", "erase-icon", c.drawn,
                                        "paint-end", "default paint", "destroy 102"}));
  }
}

TEST(ImportDialogTest, DraggingTheMinimisedDialogShowsTheApplicationIcon) {
  ScopedStandIn system;
  toolkit::IconHandle dragged = nullptr;
  RunDialog(*system, {StandInWindowSystem::QueryDragIcon(&dragged)});
  EXPECT_EQ(dragged, StandInWindowSystem::ApplicationIcon());
}

TEST(ImportDialogTest, OpenFileDialogOffersExportsFirstThenAllFiles) {
  RegisteredInstallation installation;
  // RunDialog bypasses the application's start-up, so the test locates the installation itself,
  // after registering it and before the dialog needs it.
  LocateInstallation();
  ScopedStandIn system;
  system->fileAnswers.push_back("");
  Window* importWindow = nullptr;
  RunDialog(*system, {StandInWindowSystem::Run([&](Window& window) { importWindow = &window; }),
                      StandInWindowSystem::Click(IDC_IMPORT)});
  ASSERT_EQ(system->fileRequests.size(), 1u);
  const toolkit::OpenFileRequest& request = system->fileRequests[0];
  ASSERT_EQ(request.filterCount, 2u);
  EXPECT_STREQ(request.filters[0].description, "Database Import files (*.dex)");
  EXPECT_STREQ(request.filters[0].pattern, "*.dex");
  EXPECT_STREQ(request.filters[1].description, "All files (*.*)");
  EXPECT_STREQ(request.filters[1].pattern, "*.*");
  // An exact comparison, so an extra flag fails as well. No flag demands an existing file, so a
  // missing one can be chosen and is reported by the import instead.
  EXPECT_EQ(request.options, toolkit::kHideReadOnly | toolkit::kOverwritePrompt);
  EXPECT_EQ(request.defaultExtension, nullptr);
  EXPECT_EQ(request.initialName, nullptr);
  EXPECT_EQ(request.owner, importWindow);
}

TEST(ImportDialogTest, CancelInTheOpenFileDialogChangesNothing) {
  RegisteredInstallation installation;
  LocateInstallation();
  ScopedStandIn system;
  system->fileAnswers.push_back("");
  // Taken after initialisation has made its own pushes. Comparing counts instead of texts also
  // catches a push that repeats the same lines.
  size_t pushesBefore = 0;
  RunDialog(*system,
            {StandInWindowSystem::Run([&](Window&) { pushesBefore = system->pushes.size(); }),
             StandInWindowSystem::Click(IDC_IMPORT)});
  EXPECT_EQ(system->pushes.size(), pushesBefore) << "a status line changed after a cancel";
  EXPECT_TRUE(system->boxes.empty());
  EXPECT_EQ(WorkingFolder(), installation.folder());
  Window* window = system->Last(IDD_IMPORT_DIALOG);
  EXPECT_TRUE(window->controls[IDC_DONE].enabled);
  EXPECT_TRUE(window->controls[IDC_IMPORT].enabled);
}

TEST(ImportDialogTest, OnlyFilesWithTheExportExtensionInAnyCaseAreImported) {
  // Only the ending of the file name counts: "data.dex.bak" contains the export extension but ends
  // in another, while ".dex" is accepted although nothing stands before the dot.
  struct Case {
    const char* name;
    const char* file;
    bool imported;
  } cases[] = {
      {"mixed case", "data.DeX", true},
      {"lower case", "data.dex", true},
      {"upper case", "DATA.DEX", true},
      {"another extension", "data.txt", false},
      {"no extension", "data", false},
      {"export extension before another", "data.dex.bak", false},
      {"extension without a name", ".dex", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisteredInstallation installation;
    LocateInstallation();
    // An export that names no table: a run ends silently, with its path on top.
    std::string path = installation.WriteExport(c.file, "NO_SUCH_TABLE.DBD", 10, 40);
    ScopedStandIn system;
    system->fileAnswers.push_back(path);
    RunDialog(*system, {StandInWindowSystem::Click(IDC_IMPORT)});
    bool ran = false;
    // The path on the top line is the mark of a run. It is looked for in all pushes, whatever the
    // lines show at the end.
    for (const StatusLines& lines : system->pushes) ran = ran || lines.top == path;
    EXPECT_EQ(ran, c.imported);
    EXPECT_TRUE(system->boxes.empty()) << "a file was refused or taken with a message";
  }
}

TEST(ImportDialogTest, FileInAFolderWithAnExportExtensionIsNotAnExport) {
  RegisteredInstallation installation;
  LocateInstallation();
  // The extension belongs to the folder here, and the file itself is just "data". A check that
  // searched the whole path for ".dex" would wrongly accept it.
  testing_files::MakeFolders(installation.exports() + "/old.dex");
  std::string path = installation.WriteExport("old.dex/data", "NO_SUCH_TABLE.DBD", 10, 40);
  ScopedStandIn system;
  system->fileAnswers.push_back(path);
  RunDialog(*system, {StandInWindowSystem::Click(IDC_IMPORT)});
  for (const StatusLines& lines : system->pushes) EXPECT_NE(lines.top, path);
}

}  // namespace
