// Airport records and synthetic airports. Positions are stored in arc-seconds, the
// unit of every angle in the tables.

#include "sample/airport_sites.h"

#include <algorithm>

#include "sample/record_fields.h"

// Carries an airport into the forms the generator needs: SiteOf reduces it to a site with
// fallbacks for a missing country or town, and EncodeAirport writes it into a record by field
// name. SyntheticIdent and SyntheticAirport derive further airports from a real one. Their result
// is an ordinary SourceAirport, so it can pass through SiteOf and EncodeAirport just as one read
// from the extract does.
AirportSite SiteOf(const SourceAirport& airport) {
  AirportSite site;
  site.ident = airport.ident;
  site.country = airport.country.empty() ? "ZZ" : airport.country;
  site.latitude = airport.latitude;
  site.longitude = airport.longitude;
  site.elevation = airport.elevation;
  site.large = airport.large;
  site.municipality = airport.municipality.empty() ? airport.name : airport.municipality;
  return site;
}

void EncodeAirport(const SourceAirport& a, int runways, const TableLayout& layout,
                   uint8_t* record) {
  RecordWriter w(layout, record);
  w.Text("akey", a.ident);
  w.Text("actr", a.country);
  w.Text("asta", a.region);
  // Degrees become arc-seconds here: 51.5 is stored as 185400.
  w.Double("alat", a.latitude * 3600.0);
  w.Double("alon", a.longitude * 3600.0);
  w.Text("afaa", a.faa);
  w.Text("aica", a.icao);
  w.Text("aiat", a.iata);
  w.Text("anam", a.name);
  w.Text("amun", a.municipality);
  w.Text("acnm", a.countryName);
  w.Text("arnm", a.regionName);
  w.Int32("aelv", a.elevation);
  w.Byte("asiz", a.large ? 2 : 1);
  w.Byte("asch", a.scheduled ? 1 : 0);
  w.Byte("arwy", static_cast<uint8_t>(runways));
}

std::string SyntheticIdent(char letter, uint64_t n) {
  const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string ident(7, '0');
  ident[0] = letter;
  // Digits fill from the right, so n = 37 with letter 'X' gives X000011. From 36^6 on the high
  // digits would be lost and identifiers would repeat.
  for (int i = 6; i >= 1; --i) {
    ident[i] = digits[n % 36];
    n /= 36;
  }
  return ident;
}

SourceAirport SyntheticAirport(const SourceAirport& base, const std::string& ident,
                               SampleRandom* random) {
  SourceAirport a = base;
  a.ident = ident;
  a.large = false;
  a.scheduled = false;
  a.icao.clear();  // found through its local code, as many small fields are
  a.iata.clear();
  a.faa = ident;
  a.name = (base.municipality.empty() ? base.name : base.municipality) + " Field " + ident;
  a.latitude = base.latitude + random->Uniform(-1.0, 1.0);
  // Latitude is clamped rather than wrapped, which keeps the field short of the poles.
  if (a.latitude > 89.0) a.latitude = 89.0;
  if (a.latitude < -89.0) a.latitude = -89.0;
  a.longitude = base.longitude + random->Uniform(-1.0, 1.0);
  // Longitude wraps at the antimeridian: 180.5 becomes -179.5.
  if (a.longitude > 180.0) a.longitude -= 360.0;
  if (a.longitude < -180.0) a.longitude += 360.0;
  // The floor of 0 also holds for a base below sea level: -50 with an offset of 20 gives 0.
  a.elevation = std::max(0, base.elevation + random->Between(-200, 200));
  return a;
}
