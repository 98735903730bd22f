// Texts taken from input (keys, column names, values, file names) as teskdb's
// messages show them. Input may hold anything: a line end that would forge a line
// of output, an escape sequence a terminal acts on, a name of many megabytes. So a
// message never shows such a text as it stands, only through ShownText().

#ifndef TESKDB_SHOWN_TEXT_H_
#define TESKDB_SHOWN_TEXT_H_

#include <string>
#include <string_view>

// The longest text a message shows, in characters, before it is cut with "...".
constexpr size_t kShownCharacters = 80;

// `text` with its control characters escaped: tab, line feed and carriage return
// as \t, \n and \r, the other C0 controls and DEL as \xHH, the C1 controls
// (U+0080 to U+009F) as \u0080 and so on, and a byte that is not part of valid
// UTF-8 as \xHH. Cut after kShownCharacters characters, with "..." added.
std::string ShownText(std::string_view text);

#endif  // TESKDB_SHOWN_TEXT_H_
