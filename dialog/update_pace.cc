// The two paces share one interval: the pushes of changed lines, and the handling of
// paint messages at safe points. Both are timed on the window system's clock, which
// the tests drive.

#include "dialog/update_pace.h"

#include "dialog/import_dialog.h"
#include "dialog/toolkit/window_system.h"

namespace {

int64_t pace = kUpdatePace;
// When the lines were last pushed and the paint messages last handled. Far in the
// past at first, so that the first of each is due at once.
int64_t lastShown = INT64_MIN / 2;
int64_t lastKept = INT64_MIN / 2;

void Push(int64_t now) {
  CurrentDialog->ShowLines();
  lastShown = now;
}

}  // namespace

void ShowStatusNow() {
  if (CurrentDialog == nullptr || !CurrentDialog->LinesChanged()) return;
  Push(toolkit::System().Milliseconds());
}

void ShowStatusWhenDue() {
  if (CurrentDialog == nullptr || !CurrentDialog->LinesChanged()) return;
  const int64_t now = toolkit::System().Milliseconds();
  if (now - lastShown >= pace) Push(now);
}

void KeepWindowAlive() {
  if (CurrentDialog == nullptr) return;
  const int64_t now = toolkit::System().Milliseconds();
  if (now - lastKept < pace) return;
  lastKept = now;
  if (CurrentDialog->LinesChanged() && now - lastShown >= pace) Push(now);
  toolkit::System().HandlePaintMessages();
}

void PaintWindowNow() {
  if (CurrentDialog != nullptr) toolkit::System().HandlePaintMessages();
}

void DiscardQueuedInput() {
  if (CurrentDialog != nullptr) toolkit::System().DiscardInput();
}

void SetUpdatePace(int64_t milliseconds) {
  pace = milliseconds;
  lastShown = INT64_MIN / 2;
  lastKept = INT64_MIN / 2;
}
