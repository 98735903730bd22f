// Steps and headings push all three lines at once. Counts are paced on the bottom line
// alone. A count goes out when the last count went out at least a pace ago and it has
// itself waited a pace. So a burst of counts pushes none of them: an index build
// reports all of its own in one go, after its work. The keep-alive hook at the next
// safe point then shows the latest. Paint messages are handled at most once a pace.
// All times are read from the window system's clock, which the tests drive.

#include "dialog/update_pace.h"

#include "dialog/import_dialog.h"
#include "dialog/toolkit/window_system.h"

namespace {

// Far in the past: the first count and the first paint are due at once.
constexpr int64_t kLongAgo = INT64_MIN / 2;

int64_t pace = kUpdatePace;
int64_t lastCountShown = kLongAgo;  // when a push last showed a waiting count
int64_t countWaitingSince = 0;      // when the count that waits was set
bool countWaiting = false;
int64_t lastPainted = kLongAgo;  // when the hook last handled paint messages

void Push() {
  CurrentDialog->ShowLines();
  countWaiting = false;
}

void PushCount(int64_t now) {
  Push();
  lastCountShown = now;
}

}  // namespace

void ShowStatusNow() {
  if (CurrentDialog == nullptr || !CurrentDialog->LinesChanged()) return;
  Push();
}

void ShowCountWhenDue() {
  if (CurrentDialog == nullptr || !CurrentDialog->LinesChanged()) return;
  const int64_t now = toolkit::System().Milliseconds();
  if (!countWaiting) {
    countWaiting = true;
    countWaitingSince = now;
  }
  if (now - countWaitingSince >= pace && now - lastCountShown >= pace) PushCount(now);
}

void KeepWindowAlive() {
  if (CurrentDialog == nullptr) return;
  const int64_t now = toolkit::System().Milliseconds();
  if (countWaiting && CurrentDialog->LinesChanged() && now - lastCountShown >= pace) {
    PushCount(now);
  }
  if (now - lastPainted < pace) return;
  lastPainted = now;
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
  lastCountShown = kLongAgo;
  countWaiting = false;
  lastPainted = kLongAgo;
}
