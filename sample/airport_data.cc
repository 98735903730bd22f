// The extract's rows: a header line naming the columns, then one tab-separated row
// per airport in the column order below.

#include "sample/airport_data.h"

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

using namespace teskar;

namespace {

// Turns the tab-separated extract into SourceAirport rows, each step feeding the next. ReadLine
// takes one line from the file, Latin1FromUtf8 makes it one byte per letter, SplitTabs cuts it
// into cells, and LoadAirports checks the cells and copies them by position. The first bad row
// ends the load, but the rows appended before it stay in the caller's vector.
constexpr int kColumns = 15;
const char kHeaderStart[] = "ident\t";

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    // Empty cells are kept, so a missing value never shifts the columns after it: "a", tab, tab,
    // "b" gives three cells.
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

bool ReadLine(FILE* file, std::string* line) {
  line->clear();
  int c;
  while ((c = fgetc(file)) != EOF) {
    if (c == '\n') return true;
    if (c != '\r') line->push_back(static_cast<char>(c));
  }
  // A last line without a newline still counts; an empty rest means the end.
  return !line->empty();
}

}  // namespace

std::string Latin1FromUtf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // Two-byte sequences up to U+00FF begin with 0xC2 or 0xC3.
    if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      // U+00E9 arrives as C3 A9: (3 << 6) | 0x29 gives 0xE9.
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (text[i + 1] & 0x3F)));
      ++i;
      continue;
    }
    // One '?' stands for the whole character, so the loop below skips its continuation bytes.
    out.push_back('?');
    while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

bool LoadAirports(const std::string& path, std::vector<SourceAirport>* airports,
                  std::string* error) {
  FILE* file = platform::OpenFile(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open " + path;
    return false;
  }
  std::string line;
  int number = 0;
  bool ok = true;
  while (ReadLine(file, &line)) {
    ++number;
    // Skipped lines are counted too, so an error names the line as an editor shows it.
    if (line.empty() || (number == 1 && line.compare(0, 6, kHeaderStart) == 0)) continue;
    std::vector<std::string> cells = SplitTabs(Latin1FromUtf8(line));
    // The identifier is measured after the conversion, so an accented letter counts as one.
    if (cells.size() != kColumns || cells[0].empty() || cells[0].size() > 7) {
      *error = path + " line " + std::to_string(number) + " is not an airport row";
      ok = false;
      break;
    }
    SourceAirport a;
    a.ident = cells[0];
    a.large = cells[1] == "L";
    a.name = cells[2];
    a.latitude = strtod(cells[3].c_str(), nullptr);
    a.longitude = strtod(cells[4].c_str(), nullptr);
    a.elevation = atoi(cells[5].c_str());
    a.country = cells[6];
    a.countryName = cells[7];
    a.region = cells[8];
    a.regionName = cells[9];
    a.municipality = cells[10];
    a.icao = cells[11];
    a.iata = cells[12];
    a.faa = cells[13];
    a.scheduled = cells[14] == "1";
    airports->push_back(a);
  }
  platform::CloseFile(file);
  if (ok && airports->empty()) {
    *error = path + " holds no airports";
    ok = false;
  }
  return ok;
}
