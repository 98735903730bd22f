// A push button of a dialog as an object: bound to its control by the dialog's data
// exchange, it can then be switched on and off.

#ifndef DIALOG_TOOLKIT_BUTTON_H_
#define DIALOG_TOOLKIT_BUTTON_H_

#include "dialog/toolkit/window_system.h"

namespace toolkit {

class Button {
 public:
  Button() = default;

  // Ties the object to control `id` of `window`.
  void Bind(WindowHandle window, int id) {
    window_ = window;
    id_ = id;
  }
  bool IsBound() const { return window_ != nullptr; }

  // Enables or disables the control; nothing while unbound.
  void Enable(bool enable) const;

 private:
  WindowHandle window_ = nullptr;
  int id_ = 0;
};

}  // namespace toolkit

#endif  // DIALOG_TOOLKIT_BUTTON_H_
