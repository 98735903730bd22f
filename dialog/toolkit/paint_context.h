// Painting a dialog inside its paint handler: the context is begun when the object is
// made and ended when it goes, so no path through a handler leaves it open.

#ifndef DIALOG_TOOLKIT_PAINT_CONTEXT_H_
#define DIALOG_TOOLKIT_PAINT_CONTEXT_H_

#include "dialog/toolkit/window_system.h"

namespace toolkit {

class Dialog;

class PaintContext {
 public:
  // REQUIRES: `dialog` has a window and is handling a paint message.
  explicit PaintContext(Dialog& dialog);
  ~PaintContext();
  PaintContext(const PaintContext&) = delete;
  PaintContext& operator=(const PaintContext&) = delete;

  // Has the window erase the background of its minimised icon.
  void EraseIconBackground();
  void DrawIcon(int x, int y, IconHandle icon);

 private:
  WindowHandle window_;
  PaintHandle paint_;
};

}  // namespace toolkit

#endif  // DIALOG_TOOLKIT_PAINT_CONTEXT_H_
