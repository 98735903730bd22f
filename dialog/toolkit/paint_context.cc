// A thin scope around the window system's paint calls.

#include "dialog/toolkit/paint_context.h"

#include "dialog/toolkit/dialog.h"

namespace toolkit {

PaintContext::PaintContext(Dialog& dialog)
    : window_(dialog.window()), paint_(System().BeginPaint(window_)) {}

PaintContext::~PaintContext() { System().EndPaint(window_, paint_); }

void PaintContext::EraseIconBackground() { System().EraseIconBackground(window_, paint_); }

void PaintContext::DrawIcon(int x, int y, IconHandle icon) {
  System().PaintIcon(paint_, x, y, icon);
}

}  // namespace toolkit
