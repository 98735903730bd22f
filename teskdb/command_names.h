// The names of teskdb's commands, and the one nearest to a name that is none of
// them, for the message that tells the user which one they may have meant.

#ifndef TESKDB_COMMAND_NAMES_H_
#define TESKDB_COMMAND_NAMES_H_

#include <string>

// True when `name` is one of teskdb's commands.
bool IsCommandName(const std::string& name);

// The command whose name is fewest edits (inserted, removed or changed letters, in
// any letter case) away from `name`; the first in the list on a tie.
std::string NearestCommand(const std::string& name);

#endif  // TESKDB_COMMAND_NAMES_H_
