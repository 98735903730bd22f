// A dialog's system menu, for the entries a program adds to it.

#ifndef DIALOG_TOOLKIT_SYSTEM_MENU_H_
#define DIALOG_TOOLKIT_SYSTEM_MENU_H_

#include <string>

#include "dialog/toolkit/window_system.h"

namespace toolkit {

class SystemMenu {
 public:
  // The system menu of `window`; Exists() is false when the window has none (its
  // template leaves out the system-menu box).
  explicit SystemMenu(WindowHandle window);

  bool Exists() const { return exists_; }

  // Appends to the end of the menu; nothing when the menu does not exist.
  void AppendSeparator();
  void AppendItem(unsigned command, const std::string& text);

 private:
  WindowHandle window_;
  bool exists_;
};

}  // namespace toolkit

#endif  // DIALOG_TOOLKIT_SYSTEM_MENU_H_
