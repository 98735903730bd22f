// The real airports the sample installation is built around, as read from the
// project's extract (sample/data/airports.tsv, written by sample/extract-airports from
// an open list of medium and large airports with their countries and regions).
//
// The extract is UTF-8 holding only Latin-1 letters; the texts here are Latin-1, one
// byte per letter, as the table files store them.

#ifndef SAMPLE_AIRPORT_DATA_H_
#define SAMPLE_AIRPORT_DATA_H_

#include <string>
#include <vector>

struct SourceAirport {
  std::string ident;  // at most 7 characters: the airport table's key
  bool large = false;
  std::string name;
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  int elevation = 0;     // feet
  std::string country;   // ISO 3166 code
  std::string countryName;
  std::string region;  // the region's code within its country
  std::string regionName;
  std::string municipality;
  std::string icao;
  std::string iata;
  std::string faa;
  bool scheduled = false;
};

// Reads the extract at `path` (a native path) in file order. False, with `error`
// saying why, when the file cannot be read or a row does not have the extract's
// columns.
bool LoadAirports(const std::string& path, std::vector<SourceAirport>* airports,
                  std::string* error);

// Latin-1 form of a UTF-8 text; characters outside Latin-1 become '?'.
std::string Latin1FromUtf8(const std::string& text);

#endif  // SAMPLE_AIRPORT_DATA_H_
