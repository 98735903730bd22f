// The date and time texts of a run's "Started:" and "Ended:" lines, from the local
// clock. Each call reads the clock on its own; a line that carries both reads the time
// first, then the date.

#ifndef IMPORT_RUN_CLOCK_H_
#define IMPORT_RUN_CLOCK_H_

namespace teskar {

// Writes the local date as MM/DD/YY (year modulo 100), each field two digits with a
// leading zero, and a terminator: always 8 characters.
void DateText(char out[9]);

// Writes the local time as HH:MM:SS on the 24-hour clock, each field two digits with a
// leading zero, and a terminator: always 8 characters.
void TimeText(char out[9]);

}  // namespace teskar

#endif  // IMPORT_RUN_CLOCK_H_
