#include "teskdb/command_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

const char* const kCommands[] = {"tables", "fields",   "dump", "verify", "show",
                                 "diff",   "make-dex", "map",  "help",   "version"};

// Edits between `a` and `b`, counted over at most the first 64 bytes of each: a
// name longer than any command is far from all of them anyway.
size_t Distance(const std::string& a, const std::string& b) {
  const size_t n = std::min<size_t>(a.size(), 64);
  const size_t m = std::min<size_t>(b.size(), 64);
  std::vector<size_t> row(m + 1);
  for (size_t j = 0; j <= m; ++j) row[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= m; ++j) {
      const size_t above = row[j];
      const bool same = tolower(static_cast<unsigned char>(a[i - 1])) ==
                        tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[m];
}

}  // namespace

bool IsCommandName(const std::string& name) {
  for (const char* command : kCommands) {
    if (name == command) return true;
  }
  return false;
}

std::string NearestCommand(const std::string& name) {
  std::string nearest = kCommands[0];
  size_t best = Distance(name, nearest);
  for (const char* command : kCommands) {
    const size_t d = Distance(name, command);
    if (d < best) {
      best = d;
      nearest = command;
    }
  }
  return nearest;
}
