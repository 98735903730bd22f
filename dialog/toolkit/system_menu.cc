// The menu is the window system's; this object only remembers whether there is one.

#include "dialog/toolkit/system_menu.h"

namespace toolkit {

SystemMenu::SystemMenu(WindowHandle window)
    : window_(window), exists_(window != nullptr && System().HasSystemMenu(window)) {}

void SystemMenu::AppendSeparator() {
  if (exists_) System().AppendSystemMenuSeparator(window_);
}

void SystemMenu::AppendItem(unsigned command, const std::string& text) {
  if (exists_) System().AppendSystemMenuItem(window_, command, text);
}

}  // namespace toolkit
