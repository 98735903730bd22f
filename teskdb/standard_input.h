// Standard input kept in the scratch folder before a command reads it. show needs
// the export's length before it tells its header. make-dex reads its input only
// after it has the installation's lock, and in a pipeline of two teskdb runs
// (dump | make-dex -) the first holds that lock until its output is read: reading
// the input first lets it finish.

#ifndef TESKDB_STANDARD_INPUT_H_
#define TESKDB_STANDARD_INPUT_H_

#include <cstddef>
#include <string>

// Copies standard input into the file `path` (a library path), in pieces of 64 KiB,
// looking for an interrupt before each. With `longestLine` above 0 the copy stops
// one byte into a line longer than that, which is all a reader bounded so needs to
// refuse it. Ends the command (status 2) when it cannot read or write, and (130) when
// the user asks to stop.
void KeepStandardInput(const std::string& path, size_t longestLine = 0);

#endif  // TESKDB_STANDARD_INPUT_H_
