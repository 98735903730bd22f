// The page around the map's data.

#include "teskdb/map_page.h"

#include "teskdb/base64.h"
#include "teskdb/sha256.h"

// map_style.css and map_script.js, from the build (map_page_text.cc.in).
extern const char kMapStyle[];
extern const char kMapScript[];

namespace {

// Holds no style attributes and no inline event handlers, because the policy admits only the two
// blocks whose hashes it lists and a browser would refuse anything else inline.
constexpr char kBody[] = R"page(<div id="side">
<h1>teskdb map</h1>
<div class="where" id="installation"></div>
<div class="made" id="made"></div>
<form id="search-form"><input id="search" type="search" placeholder="Key of an exported record" aria-label="Key"><button type="submit">Find</button></form>
<div id="search-note"></div>
<h2>Legend</h2>
<div id="legend"></div>
<div id="details"></div>
</div>
<div id="map">
<canvas id="view" tabindex="0" aria-label="Map"></canvas>
<div id="buttons"><button id="zoom-in" title="Zoom in (+)">+</button><button id="zoom-out" title="Zoom out (-)">&minus;</button><button id="zoom-fit" title="First view (0)">&#8962;</button></div>
<div id="scale"><div id="scale-bar"></div><span id="scale-text"></span></div>
<div id="tip"></div>
</div>
)page";

}  // namespace

// The hash covers the exact bytes between the tags, so MapPageHtml must put this same text there
// with nothing added: one extra line end and the browser refuses the block.
std::string HashSource(const std::string& text) {
  const auto digest = Sha256(text);
  std::string source = "'sha256-";
  AppendBase64(digest.data(), digest.size(), &source);
  return source + "'";
}

std::string MapPageHtml(const std::string& dataJson) {
  const std::string style = kMapStyle;
  const std::string script = kMapScript;
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src " +
      HashSource(script) + "; style-src " + HashSource(style) +
      "; img-src data: blob:; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<link rel=\"icon\" href=\"data:,\">\n"
      "<title>teskdb map</title>\n<style>" +
      style + "</style>\n</head>\n<body>\n" + kBody +
      "<script type=\"application/json\" id=\"map-data\">";
  page.reserve(page.size() + dataJson.size() + script.size() + 64);
  for (char c : dataJson) {
    if (c == '<') {
      page += "\\u003c";
    } else {
      page += c;
    }
  }
  // The script comes last, so the body's elements and the data block are already parsed when it
  // runs.
  page += "</script>\n<script>" + script + "</script>\n</body>\n</html>\n";
  return page;
}
