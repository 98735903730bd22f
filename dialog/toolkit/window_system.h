// The window system beneath the dialog toolkit: every service the toolkit's portable
// classes need from the platform, and nothing more. The program installs one
// implementation at start (the Win32 one in dialog/win32/); tests install a stand-in
// that keeps controls in memory and plays the user's part from a script. Handles are
// opaque here: what they point to is the implementation's business.

#ifndef DIALOG_TOOLKIT_WINDOW_SYSTEM_H_
#define DIALOG_TOOLKIT_WINDOW_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace toolkit {

class Dialog;

using WindowHandle = void*;
using IconHandle = void*;
using PaintHandle = void*;

struct Size {
  int width = 0;
  int height = 0;
};

enum class MessageIcon { kWarning, kError };

// One entry of an open-file dialog's filter list: the text the user sees and the
// pattern it stands for.
struct FileFilter {
  const char* description;
  const char* pattern;
};

// Options of the open-file dialog.
enum FileDialogOption : unsigned {
  kHideReadOnly = 1u << 0,     // no read-only check box
  kOverwritePrompt = 1u << 1,  // choosing an existing file asks before overwriting
};

struct OpenFileRequest {
  const FileFilter* filters = nullptr;
  size_t filterCount = 0;
  const char* defaultExtension = nullptr;  // nullptr: none
  const char* initialName = nullptr;       // nullptr: none
  unsigned options = 0;                    // FileDialogOption bits
  WindowHandle owner = nullptr;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Gives buttons and static controls their three-dimensional look.
  virtual void EnableThreeDControls() = 0;

  // Shows the dialog built from resource template `templateId` and waits until it is
  // ended; returns the value it was ended with, or -1 when it could not be shown. The
  // window system hands every message of the window to `dialog.Dispatch` and attaches
  // the window to the dialog before the dialog's initialisation.
  virtual int RunModal(Dialog& dialog, int templateId, WindowHandle parent) = 0;

  // Creates the window of `dialog` from `templateId` without waiting; nullptr when it
  // cannot be created. The dialog is initialised before this returns.
  virtual WindowHandle CreateModeless(Dialog& dialog, int templateId, WindowHandle parent) = 0;

  // Ends a modal dialog: RunModal returns `result` once the current message is done.
  virtual void EndModal(WindowHandle window, int result) = 0;
  virtual void Hide(WindowHandle window) = 0;
  virtual void Destroy(WindowHandle window) = 0;
  // Shows the window in its normal size and paints it at once.
  virtual void ShowNormal(WindowHandle window) = 0;
  virtual bool IsMinimized(WindowHandle window) = 0;
  virtual Size ClientSize(WindowHandle window) = 0;
  virtual void SetIcon(WindowHandle window, IconHandle icon, bool large) = 0;

  // The controls of a dialog, by identifier. A text that a control already shows may
  // be left as it is, without a repaint.
  virtual void SetItemText(WindowHandle window, int id, const std::string& text) = 0;
  virtual std::string ItemText(WindowHandle window, int id) = 0;
  virtual void EnableItem(WindowHandle window, int id, bool enable) = 0;

  // The window's system menu; the appends do nothing when it has none.
  virtual bool HasSystemMenu(WindowHandle window) = 0;
  virtual void AppendSystemMenuSeparator(WindowHandle window) = 0;
  virtual void AppendSystemMenuItem(WindowHandle window, unsigned command,
                                    const std::string& text) = 0;

  // A paint context of the window, from BeginPaint to EndPaint.
  virtual PaintHandle BeginPaint(WindowHandle window) = 0;
  virtual void EndPaint(WindowHandle window, PaintHandle paint) = 0;
  // Asks the window to erase the background of its minimised icon.
  virtual void EraseIconBackground(WindowHandle window, PaintHandle paint) = 0;
  // The size the system draws icons at.
  virtual Size IconSize() = 0;
  virtual void PaintIcon(PaintHandle paint, int x, int y, IconHandle icon) = 0;

  // The program's resources; an icon or a text that is missing comes back as nullptr
  // or empty.
  virtual IconHandle LoadIconResource(int id) = 0;
  virtual std::string LoadStringResource(int id) = 0;

  // Asks the user for one existing file; the chosen full path, or empty when the
  // user cancelled.
  virtual std::string ChooseFileToOpen(const OpenFileRequest& request) = 0;

  // A message box with an OK button and no owner window; returns when it is closed.
  virtual void ShowMessageBox(const std::string& text, const std::string& title,
                              MessageIcon icon) = 0;

  // A monotonic clock in milliseconds, for pacing how often windows are updated.
  virtual int64_t Milliseconds() = 0;

  // Handles the paint messages waiting for the calling thread's windows and no other
  // message. Work that runs on a window's own thread calls this now and then, so that
  // its windows are repainted while no input is handled.
  virtual void HandlePaintMessages() = 0;

  // Drops the keyboard and mouse input waiting for the calling thread's windows, so
  // that what the user did while such work ran does not act once it is done.
  virtual void DiscardInput() = 0;
};

// The window system the toolkit works on. REQUIRES: one was installed.
WindowSystem& System();

// Installs `system` for the toolkit (nullptr removes it); the caller keeps ownership.
void InstallSystem(WindowSystem* system);

}  // namespace toolkit

#endif  // DIALOG_TOOLKIT_WINDOW_SYSTEM_H_
