// The airports of a sample installation as the other tables see them: a site with
// an identifier, a country and a position, around which runways, frequencies,
// navaids, ILS, waypoints and obstructions are placed. Real airports come from the
// extract; when a benchmark asks for more airports than it holds, synthetic ones are
// made near real ones, with identifiers no real airport uses.

#ifndef SAMPLE_AIRPORT_SITES_H_
#define SAMPLE_AIRPORT_SITES_H_

#include <cstdint>
#include <string>

#include "sample/airport_data.h"
#include "sample/sample_random.h"
#include "sample/table_layouts.h"

struct AirportSite {
  std::string ident;
  std::string country;  // never empty: "ZZ" stands in for an airport without one
  double latitude = 0;  // degrees
  double longitude = 0;
  int elevation = 0;
  bool large = false;
  std::string municipality;  // names the site's frequencies and navaids
};

AirportSite SiteOf(const SourceAirport& airport);

// Writes `airport` as an airport record of `layout` (zero-filled by the caller) with
// `runways` as its runway count.
void EncodeAirport(const SourceAirport& airport, int runways, const TableLayout& layout,
                   uint8_t* record);

// Identifier of synthetic airport `n`: a letter and six base-36 digits, a form no
// real airport identifier takes (theirs are ICAO codes or hold a '-').
// REQUIRES: n < 36^6.
std::string SyntheticIdent(char letter, uint64_t n);

// A medium airport called `ident` within about a degree of `base`, in its country
// and region.
SourceAirport SyntheticAirport(const SourceAirport& base, const std::string& ident,
                               SampleRandom* random);

#endif  // SAMPLE_AIRPORT_SITES_H_
