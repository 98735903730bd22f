// Built on the standard runtime's local time, so both platforms format alike.

#include "import/run_clock.h"

#include <cstdio>
#include <ctime>

namespace teskar {

namespace {

// The local broken-down time; all fields zero in the unlikely case that the clock
// cannot be read, so the texts keep their fixed width.
struct tm LocalNow() {
  time_t now = time(nullptr);
  struct tm fields = {};
  if (const struct tm* local = localtime(&now)) fields = *local;
  return fields;
}

// Two digits for any field value, so a field can never widen the text.
int TwoDigits(int value) { return ((value % 100) + 100) % 100; }

}  // namespace

void DateText(char out[9]) {
  struct tm now = LocalNow();
  snprintf(out, 9, "%02d/%02d/%02d", TwoDigits(now.tm_mon + 1), TwoDigits(now.tm_mday),
           TwoDigits(now.tm_year));
}

void TimeText(char out[9]) {
  struct tm now = LocalNow();
  snprintf(out, 9, "%02d:%02d:%02d", TwoDigits(now.tm_hour), TwoDigits(now.tm_min),
           TwoDigits(now.tm_sec));
}

}  // namespace teskar
