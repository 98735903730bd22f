// The dialog toolkit's own rules, held against the stand-in window system: where the
// command tail starts, which handler a message reaches, what the defaults do, which
// window owns a dialog, and both directions of the data exchange.

#include <gtest/gtest.h>

#include <string>

#include "dialog/resource.h"
#include "dialog/toolkit/application.h"
#include "dialog/toolkit/data_exchange.h"
#include "dialog/toolkit/dialog.h"
#include "dialog/toolkit/file_open_dialog.h"
#include "dialog/toolkit/system_menu.h"
#include "tests/dialog/stand_in_window_system.h"

namespace {

using stand_in::ScopedStandIn;
using stand_in::StandInWindowSystem;
using stand_in::Window;

// The system's identifiers of the OK and Cancel buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

TEST(SkipProgramNameTest, TailStartsWhereTheStartUpCodeCutsIt) {
  struct Case {
    const char* name;
    const char* commandLine;
    const char* tail;
  } cases[] = {
      {"plain name and one argument", "teskwin.exe data.dex", "data.dex"},
      {"quoted name with a blank inside", "\"C:\\Program Files\\teskwin.exe\" data.dex",
       "data.dex"},
      {"quoted name followed at once by text", "\"teskwin.exe\"data.dex", "data.dex"},
      {"name alone", "teskwin.exe", ""},
      {"blanks after the name are skipped", "teskwin.exe   ", ""},
      {"tabs after the name are skipped too", "teskwin.exe \t x.dex", "x.dex"},
      {"trailing blanks stay", "teskwin.exe x.dex  ", "x.dex  "},
      {"quotes of the tail stay", "teskwin.exe \"my data.dex\"", "\"my data.dex\""},
      {"blanks inside the tail stay", "teskwin.exe a b  c", "a b  c"},
      {"unclosed quoted name swallows the line", "\"teskwin.exe data.dex", ""},
      {"empty command line", "", ""},
  };
  // The trace puts the case's name into any failure, which the shared assertion could not
  // otherwise tell apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(toolkit::SkipProgramName(c.commandLine), c.tail);
  }
  // A null line must give an empty string, not a null pointer; EXPECT_STREQ treats the two as
  // different.
  EXPECT_STREQ(toolkit::SkipProgramName(nullptr), "");
}

// A dialog on the About template whose table names a few messages.
class ProbeDialog : public toolkit::Dialog {
 public:
  explicit ProbeDialog(toolkit::WindowHandle parent = nullptr) : Dialog(IDD_ABOUTBOX, parent) {}

  std::string line = "pushed";
  // Each handler appends its own entry ending in a semicolon, so one comparison checks which
  // handlers ran, their arguments and their order.
  std::string log;
  bool leaveSystemCommandsToDefault = false;

 protected:
  // The OK button's caption serves as the data field. The same call covers both directions: the
  // member goes to the control at initialisation and comes back on OK.
  void DoDataExchange(toolkit::DataExchange& exchange) override { exchange.Text(IDOK, line); }
  toolkit::MessageTable Messages() const override;

 private:
  void OnSystem(unsigned command) {
    log += "system " + std::to_string(command) + ";";
    // The entry is logged before the message is passed on, so the log shows that the handler ran
    // even when the result says unhandled.
    if (leaveSystemCommandsToDefault) Default();
  }
  void OnSeven() { log += "seven;"; }

  static const toolkit::MessageEntry kMessages[];
};

// The first row takes system commands of any number and passes the number on; the second answers
// button 7 alone.
const toolkit::MessageEntry ProbeDialog::kMessages[] = {
    toolkit::OnSystemCommand<&ProbeDialog::OnSystem>(),
    toolkit::OnButtonClicked<7, &ProbeDialog::OnSeven>(),
};

toolkit::MessageTable ProbeDialog::Messages() const { return toolkit::MessageTable::Of(kMessages); }

TEST(DialogTest, MessagesReachTheirTableRowsAndTheRestTheDefaults) {
  ScopedStandIn system;
  // No window is ever created: these messages are dispatched to the bare object, so only the table
  // and the defaults decide the results.
  ProbeDialog dialog;
  toolkit::MessageResult seven = dialog.Dispatch({toolkit::MessageKind::kCommand, 7});
  toolkit::MessageResult eight = dialog.Dispatch({toolkit::MessageKind::kCommand, 8});
  toolkit::MessageResult command = dialog.Dispatch({toolkit::MessageKind::kSystemCommand, 0xF020});
  // Switched between two otherwise similar commands, so the differing results come from Default()
  // and not from the table.
  dialog.leaveSystemCommandsToDefault = true;
  toolkit::MessageResult left = dialog.Dispatch({toolkit::MessageKind::kSystemCommand, 0xF060});
  toolkit::MessageResult paint = dialog.Dispatch({toolkit::MessageKind::kPaint});
  EXPECT_TRUE(seven.handled);
  EXPECT_FALSE(eight.handled) << "a button the table does not name went nowhere";
  EXPECT_TRUE(command.handled);
  EXPECT_FALSE(left.handled) << "Default() inside a handler must leave the message to the system";
  EXPECT_FALSE(paint.handled);
  // The log holds decimal numbers: 0xF020 is 61472 and 0xF060 is 61536. Button 8 and the paint
  // message leave no entry.
  EXPECT_EQ(dialog.log, "seven;system 61472;system 61536;");
}

TEST(DialogTest, OkAndCancelEndAModalDialogWithTheirIdentifiers) {
  struct Case {
    const char* name;
    stand_in::Action action;
    int result;
  } cases[] = {
      {"OK button", StandInWindowSystem::Click(IDOK), IDOK},
      {"Escape", StandInWindowSystem::PressEscape(), IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedStandIn system;
    ProbeDialog dialog;
    system->actions.push_back(c.action);
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_TRUE(system->actions.empty());
    EXPECT_EQ(dialog.window(), nullptr) << "the dialog still points at its ended window";
  }
}

TEST(DialogTest, OkOnAModelessDialogHidesItInsteadOfEndingALoopThatIsNotThere) {
  ScopedStandIn system;
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create());
  Window* window = system->Last(IDD_ABOUTBOX);
  dialog.ShowNormal();
  // Dispatched directly, because a modeless dialog has no loop that would take a click from the
  // script.
  dialog.Dispatch({toolkit::MessageKind::kCommand, IDOK});
  EXPECT_FALSE(window->visible);
  // This flag is set by EndModal, so false shows that OK did not take the modal path.
  EXPECT_FALSE(window->ended);
  dialog.DestroyWindow();
  EXPECT_TRUE(window->destroyed);
  EXPECT_EQ(dialog.window(), nullptr);
}

TEST(DialogTest, ModelessWindowLeftStandingIsDestroyedWithItsObject) {
  ScopedStandIn system;
  Window* window;
  {
    ProbeDialog dialog;
    ASSERT_TRUE(dialog.Create());
    window = system->Last(IDD_ABOUTBOX);
  }
  EXPECT_TRUE(window->destroyed);
}

TEST(DialogTest, InitialisationPushesTheMembersAndOkReadsThemBack) {
  ScopedStandIn system;
  ProbeDialog dialog;
  // The first action runs after initialisation, so it sees the pushed text. It then writes to the
  // control's record directly, as typing would, leaving the member unchanged until OK.
  system->actions.push_back(StandInWindowSystem::Run([&](Window& window) {
    EXPECT_EQ(window.controls[IDOK].text, "pushed");
    window.controls[IDOK].text = "typed";
  }));
  system->actions.push_back(StandInWindowSystem::Click(IDOK));
  dialog.DoModal();
  EXPECT_EQ(dialog.line, "typed");
}

class OwnerApplication : public toolkit::Application {
 public:
  // The application is needed only to hold the main window, so there is nothing to start.
  void InitInstance() override {}
};

TEST(DialogTest, WithoutAParentTheMainWindowOwnsDialogsButNotItself) {
  ScopedStandIn system;
  OwnerApplication application;
  ProbeDialog main;
  // Set before Create, so the dialog is already the main window when its own owner is chosen; it
  // must still end up with none.
  application.SetMainWindow(&main);
  ASSERT_TRUE(main.Create());
  Window* mainWindow = system->Last(IDD_ABOUTBOX);
  EXPECT_EQ(mainWindow->owner, nullptr);

  ProbeDialog inner;
  system->actions.push_back(StandInWindowSystem::Click(IDOK));
  inner.DoModal();
  // All dialogs here share one template, and Last returns the newest window, which is the inner
  // dialog's although it has already been destroyed.
  EXPECT_EQ(system->Last(IDD_ABOUTBOX)->owner, mainWindow);

  ProbeDialog parented(reinterpret_cast<toolkit::WindowHandle>(0x1234));
  system->actions.push_back(StandInWindowSystem::Click(IDOK));
  parented.DoModal();
  EXPECT_EQ(system->Last(IDD_ABOUTBOX)->owner, reinterpret_cast<toolkit::WindowHandle>(0x1234));

  const toolkit::FileFilter filters[] = {{"Text (*.txt)", "*.txt"}};
  toolkit::FileOpenDialog chooser(filters, 0);
  // An empty answer stands for a cancel, so DoModal returns false and the path stays empty, yet
  // the request with its owner is still recorded.
  system->fileAnswers.push_back("");
  EXPECT_FALSE(chooser.DoModal());
  EXPECT_EQ(chooser.PathName(), "");
  ASSERT_EQ(system->fileRequests.size(), 1u);
  EXPECT_EQ(system->fileRequests[0].owner, mainWindow);
  // The main dialog is declared after the application and so destroyed before it; clearing the
  // pointer keeps the application from holding a dead one.
  application.SetMainWindow(nullptr);
}

TEST(ApplicationTest, HookSeesTheTailOfTheCommandLine) {
  class Recorder : public toolkit::Application {
   public:
    void InitInstance() override { seen = CommandTail(); }
    // The starting text tells a hook that never ran from one that saw an empty tail.
    std::string seen = "not run";
  } application;
  EXPECT_EQ(toolkit::Application::Instance(), &application);
  // Run takes the whole command line: the quoted name and both blanks after it are cut, while the
  // trailing blank stays.
  EXPECT_EQ(application.Run("\"C:\\Tools\\teskwin.exe\"  C:\\data\\x.dex "), 0);
  EXPECT_EQ(application.seen, "C:\\data\\x.dex ");
  // Start takes a tail that is already cut, so its three blanks reach the hook unchanged.
  EXPECT_EQ(application.Start("   "), 0);
  EXPECT_EQ(application.seen, "   ");
}

TEST(SystemMenuTest, AppendsVanishWhenTheWindowHasNoMenu) {
  ScopedStandIn system;
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create());
  Window* window = system->Last(IDD_ABOUTBOX);
  window->hasSystemMenu = false;
  toolkit::SystemMenu none(dialog.window());
  EXPECT_FALSE(none.Exists());
  none.AppendSeparator();
  none.AppendItem(16, "lost");
  EXPECT_TRUE(window->systemMenu.empty());
  window->hasSystemMenu = true;
  // A second object is built after the menu is restored, so the result does not depend on what the
  // first one found when it was made.
  toolkit::SystemMenu menu(dialog.window());
  menu.AppendSeparator();
  menu.AppendItem(16, "kept");
  EXPECT_EQ(window->systemMenu, (std::vector<std::string>{"-", "16:kept"}));
}

}  // namespace
