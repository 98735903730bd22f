// A window system for tests of the dialog program. Windows and their controls live in
// memory. A modal dialog plays the user's part from a script of actions, and the
// open-file dialog answers from a list. Message boxes are recorded, and also written to
// standard error so that a death test can match what the dying process showed. The
// clock is the test's to drive, and input can be queued to see what becomes of it.
//
// The controls of each template are those of teskwin's resource script, with the
// template's texts, so a test sees what the program would leave in them.

#ifndef TESTS_DIALOG_STAND_IN_WINDOW_SYSTEM_H_
#define TESTS_DIALOG_STAND_IN_WINDOW_SYSTEM_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dialog/toolkit/window_system.h"

namespace stand_in {

struct Control {
  std::string text;
  bool enabled = true;
};

struct Window {
  int templateId = 0;
  bool modal = false;
  bool visible = false;
  bool minimized = false;
  bool destroyed = false;
  bool ended = false;
  int result = 0;
  bool needsPaint = false;  // a paint message waits for the window
  toolkit::Dialog* dialog = nullptr;
  toolkit::WindowHandle owner = nullptr;
  std::map<int, Control> controls;
  bool hasSystemMenu = false;
  std::vector<std::string> systemMenu;  // appended entries: "-" or "<command>:<text>"
  toolkit::IconHandle largeIcon = nullptr;
  toolkit::IconHandle smallIcon = nullptr;
  toolkit::Size client{340, 127};
};

// The three status lines and both buttons of the import dialog after one push of the
// lines into the controls (the push ends with the top line, the last in the exchange).
struct StatusLines {
  StatusLines() = default;
  StatusLines(std::string topLine, std::string middleLine, std::string bottomLine, bool done = true,
              bool import = true)
      : top(std::move(topLine)),
        middle(std::move(middleLine)),
        bottom(std::move(bottomLine)),
        doneEnabled(done),
        importEnabled(import) {}

  std::string top;
  std::string middle;
  std::string bottom;
  bool doneEnabled = true;
  bool importEnabled = true;
  std::string workingFolder;  // where the process worked at the push; not compared
  int64_t at = 0;             // the stand-in's clock at the push; not compared

  bool operator==(const StatusLines& o) const {
    return top == o.top && middle == o.middle && bottom == o.bottom &&
           doneEnabled == o.doneEnabled && importEnabled == o.importEnabled;
  }
};

// For test failures: the three lines and the buttons' states.
void PrintTo(const StatusLines& lines, std::ostream* out);

struct MessageBoxShown {
  std::string text;
  std::string title;
  toolkit::MessageIcon icon;
};

// What the user does while a modal dialog waits; the action is handed the window it
// acts on (the innermost modal one).
using Action = std::function<void(class StandInWindowSystem&, Window&)>;

class StandInWindowSystem : public toolkit::WindowSystem {
 public:
  StandInWindowSystem();
  ~StandInWindowSystem() override;

  // The user's actions, taken one at a time while a modal dialog is up. When they run
  // out with a dialog still open, the test fails and the dialog is ended with -1.
  std::deque<Action> actions;
  // The open-file dialog's answers in turn (an empty one is a cancel). The dialog also
  // makes the chosen file's folder the working folder, as the system's dialog does.
  std::deque<std::string> fileAnswers;
  // Run when a message box is shown, before it is closed.
  std::function<void(const MessageBoxShown&)> whileBoxShown;
  // Whether windows of template 102 get a system menu (its template has none).
  bool importDialogHasSystemMenu = false;
  bool threeDControls = false;
  // The clock in milliseconds; each reading advances it by clockStep afterwards, so a
  // run takes time on it.
  int64_t clock = 0;
  int64_t clockStep = 0;
  // Input that arrived and waits in the queue: a modal dialog's loop takes it before
  // the next action of the script, HandlePaintMessages leaves it, DiscardInput drops it.
  std::deque<Action> queuedInput;
  // Run after each push into the import dialog, and at each HandlePaintMessages.
  std::function<void(Window&)> afterPush;
  std::function<void()> whilePainting;

  // What happened.
  std::vector<std::unique_ptr<Window>> windows;  // every window ever made, in order
  std::vector<StatusLines> pushes;               // each push into the import dialog
  std::vector<MessageBoxShown> boxes;
  std::vector<toolkit::OpenFileRequest> fileRequests;
  int paintHandlings = 0;           // calls of HandlePaintMessages
  int inputDiscards = 0;            // calls of DiscardInput
  size_t inputDropped = 0;          // queued input they dropped
  std::vector<std::string> events;  // "modal 102", "modeless 102", "show 102", "destroy 102",
                                    // "paint-begin", "erase-icon", "icon x,y", "paint-end",
                                    // "ignored click <id>", "paint message <template>"

  // The window last made from `templateId`, or nullptr.
  Window* Last(int templateId);
  // Pushes with consecutive repeats collapsed.
  std::vector<StatusLines> DistinctPushes() const;

  // Actions for the script.
  static Action Click(int id);  // a click; ignored (and noted) on a disabled button
  static Action PressEscape();
  static Action SystemCommand(unsigned command);
  static Action Paint(bool minimized);
  static Action QueryDragIcon(toolkit::IconHandle* answer);
  static Action Run(std::function<void(Window&)> step);

  // The toolkit's side.
  void EnableThreeDControls() override { threeDControls = true; }
  int RunModal(toolkit::Dialog& dialog, int templateId, toolkit::WindowHandle parent) override;
  toolkit::WindowHandle CreateModeless(toolkit::Dialog& dialog, int templateId,
                                       toolkit::WindowHandle parent) override;
  void EndModal(toolkit::WindowHandle window, int result) override;
  void Hide(toolkit::WindowHandle window) override;
  void Destroy(toolkit::WindowHandle window) override;
  void ShowNormal(toolkit::WindowHandle window) override;
  bool IsMinimized(toolkit::WindowHandle window) override;
  toolkit::Size ClientSize(toolkit::WindowHandle window) override;
  void SetIcon(toolkit::WindowHandle window, toolkit::IconHandle icon, bool large) override;
  void SetItemText(toolkit::WindowHandle window, int id, const std::string& text) override;
  std::string ItemText(toolkit::WindowHandle window, int id) override;
  void EnableItem(toolkit::WindowHandle window, int id, bool enable) override;
  bool HasSystemMenu(toolkit::WindowHandle window) override;
  void AppendSystemMenuSeparator(toolkit::WindowHandle window) override;
  void AppendSystemMenuItem(toolkit::WindowHandle window, unsigned command,
                            const std::string& text) override;
  toolkit::PaintHandle BeginPaint(toolkit::WindowHandle window) override;
  void EndPaint(toolkit::WindowHandle window, toolkit::PaintHandle paint) override;
  void EraseIconBackground(toolkit::WindowHandle window, toolkit::PaintHandle paint) override;
  toolkit::Size IconSize() override { return iconSize; }
  void PaintIcon(toolkit::PaintHandle paint, int x, int y, toolkit::IconHandle icon) override;
  toolkit::IconHandle LoadIconResource(int id) override;
  std::string LoadStringResource(int id) override;
  std::string ChooseFileToOpen(const toolkit::OpenFileRequest& request) override;
  void ShowMessageBox(const std::string& text, const std::string& title,
                      toolkit::MessageIcon icon) override;
  int64_t Milliseconds() override;
  void HandlePaintMessages() override;
  void DiscardInput() override;

  toolkit::Size iconSize{32, 32};
  std::map<int, std::string> strings;  // string resources; 101 as the script has it

  // The stand-in's application icon, as LoadIconResource(128) hands it out.
  static toolkit::IconHandle ApplicationIcon();

 private:
  Window* Make(toolkit::Dialog& dialog, int templateId, toolkit::WindowHandle owner, bool modal);
  Window* Find(toolkit::WindowHandle window);
};

// What the import dialog `window` shows now.
StatusLines Shown(Window& window);

// Installs a fresh stand-in for the life of the object. Its clock starts at 0, so the
// dialog's pace starts over at its default too.
class ScopedStandIn {
 public:
  ScopedStandIn();
  ~ScopedStandIn();
  StandInWindowSystem& operator*() { return system_; }
  StandInWindowSystem* operator->() { return &system_; }

 private:
  StandInWindowSystem system_;
};

}  // namespace stand_in

#endif  // TESTS_DIALOG_STAND_IN_WINDOW_SYSTEM_H_
