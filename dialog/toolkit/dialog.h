// The toolkit's dialog: a window built from a resource template, shown modally or
// modelessly, whose messages go through a table that each dialog class declares. What
// a table does not name goes to the defaults: the dialog's initialisation pushes its
// members into the controls, button 1 (OK) and button 2 (Cancel) end the dialog, and
// everything else is left to the window system's own handling.

#ifndef DIALOG_TOOLKIT_DIALOG_H_
#define DIALOG_TOOLKIT_DIALOG_H_

#include <cstddef>
#include <cstdint>

#include "dialog/toolkit/window_system.h"

namespace toolkit {

class DataExchange;

enum class MessageKind {
  kInitDialog,     // the window was created; the result is true to let the system focus
  kCommand,        // a button was clicked (or a key stood for one); id: the control
  kSystemCommand,  // an entry of the system menu was chosen; id: the command
  kPaint,          // the window needs painting
  kQueryDragIcon,  // the minimised window is dragged; the result is the icon to show
};

struct Message {
  MessageKind kind;
  unsigned id = 0;
};

// What became of a message: handled (with a result for the window system) or left to
// the window system's default handling.
struct MessageResult {
  bool handled = false;
  intptr_t value = 0;
};

class Dialog;

// One row of a message table: the message kind, the control for kCommand rows, and the
// route to the handler (made by the On... helpers below).
struct MessageEntry {
  MessageKind kind;
  unsigned id;
  intptr_t (*route)(Dialog& dialog, const Message& message);
};

struct MessageTable {
  const MessageEntry* entries = nullptr;
  size_t count = 0;

  template <size_t N>
  static MessageTable Of(const MessageEntry (&rows)[N]) {
    return MessageTable{rows, N};
  }
};

class Dialog {
 public:
  // The dialog of template `templateId`; no window exists until DoModal or Create.
  // Without a parent the dialog is owned by the application's main window.
  explicit Dialog(int templateId, WindowHandle parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Shows the dialog modally; returns the value it was ended with, -1 when it could
  // not be shown. The window is gone when this returns.
  int DoModal();

  // Creates the window as a modeless dialog; false when it cannot be created. The
  // window stays hidden until ShowNormal unless the template makes it visible.
  bool Create();
  void ShowNormal();
  // Destroys a modeless dialog's window; nothing when there is none.
  void DestroyWindow();

  // Ends the dialog with `result`: a modal one returns from DoModal, a modeless one
  // is hidden.
  void EndDialog(int result);

  // Moves the members into the controls (`save` false) or back (`save` true).
  void UpdateData(bool save);

  WindowHandle window() const { return window_; }
  bool IsMinimized() const;
  Size ClientSize() const;
  void SetIcon(IconHandle icon, bool large);

  // The window system's entry into the dialog: dispatches `message` to the table's
  // handler or to the defaults. Attach and Detach tie the dialog to its window from
  // just before initialisation until the window is destroyed.
  MessageResult Dispatch(const Message& message);
  void Attach(WindowHandle window) { window_ = window; }
  void Detach() { window_ = nullptr; }

 protected:
  // Defaults for the messages a table leaves out.
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(DataExchange& exchange);
  virtual MessageTable Messages() const { return MessageTable{}; }

  // Inside a handler: leaves the message to the window system's default handling.
  void Default() { defaulted_ = true; }

 private:
  WindowHandle Owner() const;

  const int templateId_;
  const WindowHandle parent_;
  WindowHandle window_ = nullptr;
  bool modal_ = false;
  bool defaulted_ = false;
};

namespace detail {

template <typename Method>
struct MethodClass;
template <typename C, typename R, typename... A>
struct MethodClass<R (C::*)(A...)> {
  using Class = C;
};

template <auto Method>
auto& Self(Dialog& dialog) {
  return static_cast<typename MethodClass<decltype(Method)>::Class&>(dialog);
}

}  // namespace detail

// Rows of a message table. A system-command handler takes the command identifier; a
// query-drag-icon handler returns the icon.
template <auto Method>
constexpr MessageEntry OnSystemCommand() {
  return {MessageKind::kSystemCommand, 0, [](Dialog& d, const Message& m) -> intptr_t {
            (detail::Self<Method>(d).*Method)(m.id);
            return 0;
          }};
}

template <auto Method>
constexpr MessageEntry OnPaint() {
  return {MessageKind::kPaint, 0, [](Dialog& d, const Message&) -> intptr_t {
            (detail::Self<Method>(d).*Method)();
            return 0;
          }};
}

template <auto Method>
constexpr MessageEntry OnQueryDragIcon() {
  return {MessageKind::kQueryDragIcon, 0, [](Dialog& d, const Message&) -> intptr_t {
            return reinterpret_cast<intptr_t>((detail::Self<Method>(d).*Method)());
          }};
}

template <unsigned Control, auto Method>
constexpr MessageEntry OnButtonClicked() {
  return {MessageKind::kCommand, Control, [](Dialog& d, const Message&) -> intptr_t {
            (detail::Self<Method>(d).*Method)();
            return 0;
          }};
}

}  // namespace toolkit

#endif  // DIALOG_TOOLKIT_DIALOG_H_
