/*
 * Copies standard input to a file in pieces, optionally ending early at an overlong line; any read
 * or write failure ends the command.
 */
#include "teskdb/standard_input.h"

#include <cstdio>
#include <vector>

#include "platform/file_handle.h"
#include "teskdb/command_end.h"

using namespace teskar;

void KeepStandardInput(const std::string& path, size_t longestLine) {
  platform::FileHandle copy(path, "wb");
  if (!copy) EndCommand(kExitError, "cannot write the temporary folder");
  std::vector<char> piece(1 << 16);
  // Kept across pieces, so a line split between two reads is still counted whole.
  size_t lineBytes = 0;
  bool stopped = false;
  while (!stopped) {
    StopIfInterrupted();
    size_t n = fread(piece.data(), 1, piece.size(), stdin);
    // Settled before the scan may lower n. A short read means end of input or an error; ferror
    // tells them apart after the loop.
    const bool last = n < piece.size();
    if (longestLine > 0) {
      for (size_t i = 0; i < n; ++i) {
        if (piece[i] == '\n') {
          lineBytes = 0;
        } else if (++lineBytes > longestLine) {
          // With a limit of 3, "abcd" stops at i = 3 and n becomes 4, so the byte over the limit
          // is still written.
          n = i + 1;
          stopped = true;
          break;
        }
      }
    }
    if (n > 0 && fwrite(piece.data(), 1, n, copy.get()) != n) {
      EndCommand(kExitError, "cannot write the temporary folder");
    }
    if (last) break;
  }
  if (ferror(stdin)) EndCommand(kExitError, "cannot read standard input");
  if (!copy.Close()) EndCommand(kExitError, "cannot write the temporary folder");
}
