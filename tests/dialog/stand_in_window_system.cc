// The stand-in's windows are plain records; a handle is the record's address.

#include "tests/dialog/stand_in_window_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "dialog/resource.h"
#include "dialog/toolkit/dialog.h"
#include "dialog/update_pace.h"

namespace stand_in {
namespace {

using toolkit::Message;
using toolkit::MessageKind;
using toolkit::MessageResult;

// Events identify a window by its template number alone, so two windows made from the same
// template give identical entries.
std::string Name(const Window& window) { return std::to_string(window.templateId); }

// A failed getcwd, including one whose path does not fit the buffer, gives an empty string and not
// a test failure.
std::string WorkingFolder() {
  char folder[4096];
  return getcwd(folder, sizeof folder) != nullptr ? folder : "";
}

}  // namespace

StandInWindowSystem::StandInWindowSystem() {
  // Any identifier missing from this map loads as an empty string; a test can add or replace
  // entries, since the map is public.
  strings[IDS_ABOUTBOX] = "&About Zelvane Database Import Utility...";
}

StandInWindowSystem::~StandInWindowSystem() = default;

toolkit::IconHandle StandInWindowSystem::ApplicationIcon() {
  static int icon;
  return &icon;
}

Window* StandInWindowSystem::Last(int templateId) {
  // Walks from the newest window back. Destroyed windows stay in the list, so the result may
  // already be destroyed, which lets a test inspect a dialog after its end.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->templateId == templateId) return it->get();
  }
  return nullptr;
}

std::vector<StatusLines> StandInWindowSystem::DistinctPushes() const {
  std::vector<StatusLines> distinct;
  for (const StatusLines& lines : pushes) {
    // Compares with the last kept entry only, so A, A, B, A becomes A, B, A. The comparison
    // ignores folder and clock, so a collapsed run keeps those of its first push.
    if (distinct.empty() || !(distinct.back() == lines)) distinct.push_back(lines);
  }
  return distinct;
}

// Builds the record, stores it, notes the event, attaches the dialog and then sends the
// initialisation message. RunModal and CreateModeless both go through here and differ only in the
// modal flag and in what follows.
Window* StandInWindowSystem::Make(toolkit::Dialog& dialog, int templateId,
                                  toolkit::WindowHandle owner, bool modal) {
  auto window = std::make_unique<Window>();
  window->templateId = templateId;
  window->modal = modal;
  window->dialog = &dialog;
  window->owner = owner;
  if (templateId == IDD_IMPORT_DIALOG) {
    window->controls[IDC_DONE].text = "Done";
    window->controls[IDC_IMPORT].text = "Import...";
    window->controls[IDC_MIDDLE_LINE].text = "Static";
    window->controls[IDC_BOTTOM_LINE].text = "Static";
    window->controls[IDC_TOP_LINE].text = "Static";
    window->hasSystemMenu = importDialogHasSystemMenu;
    window->visible = true;  // the template's style makes it visible
  } else if (templateId == IDD_ABOUTBOX) {
    window->controls[1].text = "OK";  // the system's OK identifier
    window->hasSystemMenu = true;
  } else {
    // Nothing has been stored, noted or attached yet, so the caller gets nullptr and has nothing
    // to undo.
    ADD_FAILURE() << "no template " << templateId;
    return nullptr;
  }
  // The window must be in the list before the dialog is attached and initialised, because handlers
  // call back with the handle and Find knows only listed windows. The move empties the local
  // pointer, hence the fresh one below.
  windows.push_back(std::move(window));
  Window* made = windows.back().get();
  events.push_back((modal ? "modal " : "modeless ") + Name(*made));
  dialog.Attach(made);
  // Runs the dialog's initialisation before returning, so texts it pushes are already in the
  // controls when the first scripted action or the creator of a modeless window looks at them.
  dialog.Dispatch(Message{MessageKind::kInitDialog});
  return made;
}

// Handles are compared by address and not dereferenced, so an invented one ends in a test failure
// and nullptr. Callers must allow for nullptr, because the failure does not stop the test.
Window* StandInWindowSystem::Find(toolkit::WindowHandle handle) {
  for (const auto& window : windows) {
    if (window.get() == handle) {
      // Also non-fatal: a destroyed window is still returned, and the caller carries on with its
      // record.
      EXPECT_FALSE(window->destroyed) << "window " << Name(*window) << " used after its end";
      return window.get();
    }
  }
  ADD_FAILURE() << "no such window";
  return nullptr;
}

// Plays the modal loop synchronously. An action may open another dialog, whose own RunModal then
// takes from the same queues until it ends; after that the outer loop continues with what is left.
int StandInWindowSystem::RunModal(toolkit::Dialog& dialog, int templateId,
                                  toolkit::WindowHandle parent) {
  Window* window = Make(dialog, templateId, parent, true);
  if (window == nullptr) return -1;
  window->visible = true;
  while (!window->ended) {
    if (!queuedInput.empty()) {
      // The dialog's loop reads the queue before the user does anything more.
      Action input = std::move(queuedInput.front());
      // Taken out before it runs, because the action may itself change the queue, for instance
      // through DiscardInput or a nested dialog.
      queuedInput.pop_front();
      input(*this, *window);
      continue;
    }
    // Without this exit the loop would spin forever, since only an action can end the dialog. The
    // result -1 is the same as for a template that could not be made.
    if (actions.empty()) {
      ADD_FAILURE() << "the script ran out while dialog " << templateId << " was open";
      window->ended = true;
      window->result = -1;
      break;
    }
    Action action = std::move(actions.front());
    actions.pop_front();
    action(*this, *window);
  }
  // EndModal merely sets flags, so the handler that ended the dialog finishes with its window
  // still attached. The window is taken down here, once the loop has seen the flag.
  window->visible = false;
  window->destroyed = true;
  events.push_back("destroy " + Name(*window));
  dialog.Detach();
  return window->result;
}

// Returns straight after initialisation, with no loop. An About window stays invisible until
// ShowNormal, while the import dialog is visible from the start.
toolkit::WindowHandle StandInWindowSystem::CreateModeless(toolkit::Dialog& dialog, int templateId,
                                                          toolkit::WindowHandle parent) {
  return Make(dialog, templateId, parent, false);
}

// Only records the request; RunModal notices it when the current action returns, then destroys the
// window and hands back this result.
void StandInWindowSystem::EndModal(toolkit::WindowHandle handle, int result) {
  if (Window* window = Find(handle)) {
    EXPECT_TRUE(window->modal) << "a modeless dialog ended as a modal one";
    window->ended = true;
    window->result = result;
  }
}

// The window stays attached and usable, so ShowNormal can bring it back.
void StandInWindowSystem::Hide(toolkit::WindowHandle handle) {
  if (Window* window = Find(handle)) {
    window->visible = false;
    events.push_back("hide " + Name(*window));
  }
}

// The record remains in the list with its controls, so tests can still read it. Any later call
// that looks up this handle trips the check in Find, a second Destroy included.
void StandInWindowSystem::Destroy(toolkit::WindowHandle handle) {
  if (Window* window = Find(handle)) {
    window->visible = false;
    window->destroyed = true;
    events.push_back("destroy " + Name(*window));
    window->dialog->Detach();
  }
}

void StandInWindowSystem::ShowNormal(toolkit::WindowHandle handle) {
  if (Window* window = Find(handle)) {
    window->visible = true;
    window->minimized = false;
    events.push_back("show " + Name(*window));
  }
}

bool StandInWindowSystem::IsMinimized(toolkit::WindowHandle handle) {
  Window* window = Find(handle);
  return window != nullptr && window->minimized;
}

toolkit::Size StandInWindowSystem::ClientSize(toolkit::WindowHandle handle) {
  Window* window = Find(handle);
  return window != nullptr ? window->client : toolkit::Size{};
}

void StandInWindowSystem::SetIcon(toolkit::WindowHandle handle, toolkit::IconHandle icon,
                                  bool large) {
  // The conditional picks one of the two fields as the target, so one assignment serves both
  // sizes.
  if (Window* window = Find(handle)) (large ? window->largeIcon : window->smallIcon) = icon;
}

void StandInWindowSystem::SetItemText(toolkit::WindowHandle handle, int id,
                                      const std::string& text) {
  Window* window = Find(handle);
  if (window == nullptr) return;
  // Uses find because operator[] would create the missing control and hide a wrong identifier.
  auto control = window->controls.find(id);
  if (control == window->controls.end()) {
    ADD_FAILURE() << "no control " << id << " in " << Name(*window);
    return;
  }
  control->second.text = text;
  // Earlier controls of the exchange record nothing, because a snapshot taken then would mix new
  // lines with old ones.
  if (window->templateId == IDD_IMPORT_DIALOG && id == IDC_TOP_LINE) {
    StatusLines lines = Shown(*window);
    lines.workingFolder = WorkingFolder();
    // Reads the clock directly; going through Milliseconds would advance it and make recording a
    // push cost time.
    lines.at = clock;
    pushes.push_back(lines);
    // Called after the push is stored, so the hook finds it as the last entry of pushes.
    if (afterPush) afterPush(*window);
  }
}

std::string StandInWindowSystem::ItemText(toolkit::WindowHandle handle, int id) {
  Window* window = Find(handle);
  // Unlike SetItemText, a missing control reads as empty without a failure. The count check keeps
  // the operator[] below from inserting one.
  if (window == nullptr || window->controls.count(id) == 0) return std::string();
  return window->controls[id].text;
}

// Changing a button records no push of its own; the new state first appears in the snapshot of the
// next top-line text. Click reads it at once.
void StandInWindowSystem::EnableItem(toolkit::WindowHandle handle, int id, bool enable) {
  Window* window = Find(handle);
  if (window == nullptr) return;
  auto control = window->controls.find(id);
  if (control == window->controls.end()) {
    ADD_FAILURE() << "no control " << id << " in " << Name(*window);
    return;
  }
  control->second.enabled = enable;
}

bool StandInWindowSystem::HasSystemMenu(toolkit::WindowHandle handle) {
  Window* window = Find(handle);
  return window != nullptr && window->hasSystemMenu;
}

void StandInWindowSystem::AppendSystemMenuSeparator(toolkit::WindowHandle handle) {
  Window* window = Find(handle);
  // Without a system menu the entry is dropped silently, with no test failure.
  if (window != nullptr && window->hasSystemMenu) window->systemMenu.push_back("-");
}

void StandInWindowSystem::AppendSystemMenuItem(toolkit::WindowHandle handle, unsigned command,
                                               const std::string& text) {
  Window* window = Find(handle);
  if (window != nullptr && window->hasSystemMenu) {
    // Command 16 with text "kept" is stored as "16:kept".
    window->systemMenu.push_back(std::to_string(command) + ":" + text);
  }
}

// The window handle doubles as the paint handle, which is how EndPaint and EraseIconBackground can
// tell that a context belongs to their window.
toolkit::PaintHandle StandInWindowSystem::BeginPaint(toolkit::WindowHandle handle) {
  events.push_back("paint-begin");
  return handle;
}

void StandInWindowSystem::EndPaint(toolkit::WindowHandle handle, toolkit::PaintHandle paint) {
  EXPECT_EQ(handle, paint) << "a paint context ended on another window";
  events.push_back("paint-end");
}

void StandInWindowSystem::EraseIconBackground(toolkit::WindowHandle handle,
                                              toolkit::PaintHandle paint) {
  EXPECT_EQ(handle, paint) << "the icon background erased through another window's context";
  events.push_back("erase-icon");
}

void StandInWindowSystem::PaintIcon(toolkit::PaintHandle, int x, int y, toolkit::IconHandle icon) {
  // Only the application icon is expected here; any other handle fails the test, but the event is
  // still noted.
  EXPECT_EQ(icon, ApplicationIcon());
  events.push_back("icon " + std::to_string(x) + "," + std::to_string(y));
}

toolkit::IconHandle StandInWindowSystem::LoadIconResource(int id) {
  return id == IDR_MAINFRAME ? ApplicationIcon() : nullptr;
}

std::string StandInWindowSystem::LoadStringResource(int id) {
  auto text = strings.find(id);
  return text != strings.end() ? text->second : std::string();
}

std::string StandInWindowSystem::ChooseFileToOpen(const toolkit::OpenFileRequest& request) {
  // Recorded before the answer is looked up, so owner and filters can be checked even for a
  // cancelled dialog.
  fileRequests.push_back(request);
  if (fileAnswers.empty()) {
    ADD_FAILURE() << "the open-file dialog was shown with no answer in the script";
    return std::string();
  }
  std::string answer = fileAnswers.front();
  fileAnswers.pop_front();
  // For "/data/x.dex" the last slash is at 5, so the folder becomes "/data". A cancel has no slash
  // and changes nothing. The working folder belongs to the process, so the change outlasts this
  // object.
  size_t slash = answer.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // The system's dialog leaves the working folder where the user browsed to.
    if (chdir(answer.substr(0, slash).c_str()) != 0) {
      // A folder that does not exist leaves the working folder as it was.
    }
  }
  return answer;
}

void StandInWindowSystem::ShowMessageBox(const std::string& text, const std::string& title,
                                         toolkit::MessageIcon icon) {
  MessageBoxShown box{text, title, icon};
  boxes.push_back(box);
  fprintf(stderr, "[%s box] %s\n", title.c_str(), text.c_str());
  // Flushed before the hook runs and before the caller resumes, either of which may end the
  // process.
  fflush(stderr);
  if (whileBoxShown) whileBoxShown(box);
}

// Returns the time before the step: with clock 100 and clockStep 10, two readings give 100 and
// 110. A step of 0 freezes time.
int64_t StandInWindowSystem::Milliseconds() {
  int64_t now = clock;
  clock += clockStep;
  return now;
}

void StandInWindowSystem::HandlePaintMessages() {
  ++paintHandlings;
  // Runs before the scan, so a window the hook marks as needing paint is painted in this same
  // call.
  if (whilePainting) whilePainting();
  for (const auto& window : windows) {
    if (window->destroyed || !window->needsPaint) continue;
    // Cleared before the dispatch, so a handler that asks for another paint keeps its request for
    // the next call.
    window->needsPaint = false;
    events.push_back("paint message " + Name(*window));
    window->dialog->Dispatch(Message{MessageKind::kPaint});
  }
}

void StandInWindowSystem::DiscardInput() {
  ++inputDiscards;
  // Counted before the queue is cleared, and summed over calls: dropping 2 and later 3 gives 5.
  inputDropped += queuedInput.size();
  queuedInput.clear();
}

Action StandInWindowSystem::Click(int id) {
  // The identifier is captured by value because the action runs long after Click has returned.
  return [id](StandInWindowSystem& system, Window& window) {
    auto control = window.controls.find(id);
    if (control == window.controls.end()) {
      ADD_FAILURE() << "no button " << id << " to click";
      return;
    }
    // A disabled button sends no command. That is legitimate user behaviour, so it is noted as an
    // event and not reported as a failure.
    if (!control->second.enabled) {
      system.events.push_back("ignored click " + std::to_string(id));
      return;
    }
    window.dialog->Dispatch(Message{MessageKind::kCommand, static_cast<unsigned>(id)});
  };
}

Action StandInWindowSystem::PressEscape() {
  return [](StandInWindowSystem&, Window& window) {
    // The command 2 is the system's Cancel identifier. It is sent without looking for a control,
    // since neither template here has one with that number.
    window.dialog->Dispatch(Message{MessageKind::kCommand, 2});
  };
}

Action StandInWindowSystem::SystemCommand(unsigned command) {
  return [command](StandInWindowSystem& system, Window& window) {
    MessageResult result = window.dialog->Dispatch(Message{MessageKind::kSystemCommand, command});
    // An unhandled command is where the system would act by itself; 0xF060 appears as "default
    // syscommand 61536".
    if (!result.handled) system.events.push_back("default syscommand " + std::to_string(command));
  };
}

Action StandInWindowSystem::Paint(bool minimized) {
  return [minimized](StandInWindowSystem& system, Window& window) {
    // Set before the dispatch so that a paint handler asking IsMinimized sees it. It stays set
    // until ShowNormal or another Paint action changes it.
    window.minimized = minimized;
    MessageResult result = window.dialog->Dispatch(Message{MessageKind::kPaint});
    if (!result.handled) system.events.push_back("default paint");
  };
}

// The answer is written when the action runs, so the pointer must stay valid until then. An
// unhandled query stores nullptr.
Action StandInWindowSystem::QueryDragIcon(toolkit::IconHandle* answer) {
  return [answer](StandInWindowSystem&, Window& window) {
    MessageResult result = window.dialog->Dispatch(Message{MessageKind::kQueryDragIcon});
    *answer = result.handled ? reinterpret_cast<toolkit::IconHandle>(result.value) : nullptr;
  };
}

Action StandInWindowSystem::Run(std::function<void(Window&)> step) {
  return [step](StandInWindowSystem&, Window& window) { step(window); };
}

void PrintTo(const StatusLines& lines, std::ostream* out) {
  *out << "{\"" << lines.top << "\" / \"" << lines.middle << "\" / \"" << lines.bottom << "\""
       << (lines.doneEnabled ? ", Done on" : ", Done off")
       << (lines.importEnabled ? ", Import on}" : ", Import off}");
}

StatusLines Shown(Window& window) {
  // Reading through operator[] inserts any control that is absent, empty and enabled, so this is
  // meant for the import dialog only.
  return StatusLines(window.controls[IDC_TOP_LINE].text, window.controls[IDC_MIDDLE_LINE].text,
                     window.controls[IDC_BOTTOM_LINE].text, window.controls[IDC_DONE].enabled,
                     window.controls[IDC_IMPORT].enabled);
}

ScopedStandIn::ScopedStandIn() {
  toolkit::InstallSystem(&system_);
  // The pace is kept outside this object, so a value set by an earlier test would otherwise carry
  // over.
  SetUpdatePace(kUpdatePace);
}

ScopedStandIn::~ScopedStandIn() { toolkit::InstallSystem(nullptr); }

}  // namespace stand_in
