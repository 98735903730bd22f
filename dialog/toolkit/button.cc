// The button acts through the installed window system on the control it was bound to.

#include "dialog/toolkit/button.h"

namespace toolkit {

void Button::Enable(bool enable) const {
  if (window_ != nullptr) System().EnableItem(window_, id_, enable);
}

}  // namespace toolkit
