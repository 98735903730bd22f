// The map's HTML page: one file that holds its style sheet, its script
// (map_style.css and map_script.js, compiled into teskdb) and its data, and needs
// nothing else. Its Content-Security-Policy allows no source at all but the page's
// own script and style sheet, by their SHA-256 hashes, and images from data: and
// blob: URLs (the density layer is drawn on a canvas); so the page can load
// nothing from the network, even should its data try to.

#ifndef TESKDB_MAP_PAGE_H_
#define TESKDB_MAP_PAGE_H_

#include <string>

// The page for `dataJson`, the map's data as one JSON object (map.cc gives its
// members). Every '<' in it is written as \u003c, so that no text in the data can
// end the block that holds it.
std::string MapPageHtml(const std::string& dataJson);

// The policy's source for inline text `text`: 'sha256-<base64 digest>'.
std::string HashSource(const std::string& text);

#endif  // TESKDB_MAP_PAGE_H_
