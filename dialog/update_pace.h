// How often teskwin brings its window up to date while a run works on the window's
// thread. Painting a status line costs far more than the work between two running
// counts, and an index of a million records reports ten thousand of them. So the
// bottom line takes a new count at most once a pace (50 ms), the latest count winning.
// Headings and step texts are few and open work that may last, so they are shown at
// once, and so are the texts that end a run.
//
// The run's safe points call KeepWindowAlive, which shows the count that waits once
// the pace allows and keeps the window painted. No input is handled during a run;
// what was queued meanwhile is dropped. All of this acts on the current dialog and
// does nothing while there is none.

#ifndef DIALOG_UPDATE_PACE_H_
#define DIALOG_UPDATE_PACE_H_

#include <cstdint>

constexpr int64_t kUpdatePace = 50;  // milliseconds

// Pushes the status lines into the window now, when any changed since the last push.
void ShowStatusNow();

// After a new count on the bottom line: pushes the lines when the last count shown is
// at least a pace old and this one has waited a pace; otherwise the count waits for
// a later push.
void ShowCountWhenDue();

// The keep-alive hook of the import run's safe points. Pushes the count that waits
// once the last count shown is a pace old. At most once a pace, handles the paint
// messages of the program's windows and nothing else, so that no click or key acts
// while the run works.
void KeepWindowAlive();

// Handles the paint messages waiting for the program's windows now, whatever the
// pace: for the last state of a run, which the window may not live to paint later.
void PaintWindowNow();

// Drops the keyboard and mouse input queued for the program's windows.
void DiscardQueuedInput();

// Sets the pace in milliseconds (tests force other paces); 0 pushes every change.
void SetUpdatePace(int64_t milliseconds);

#endif  // DIALOG_UPDATE_PACE_H_
