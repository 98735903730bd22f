// Plausible rather than real: designators follow the runway headings, parallel
// runways get L/C/R, and ILS and navaid frequencies stay in their bands. The mix of
// record kinds covers every filter the indexes apply (VOR, NDB, both and neither;
// localizer-only and full ILS).

#include "sample/synthetic_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "sample/generator_end.h"
#include "sample/record_fields.h"

namespace {

// Turns one airport site at a time into the records around it, with made-up but consistent values.
// Runways are planned first and the same plans then feed the runway and ILS records, so
// designators, thresholds and courses agree. Each value comes from one shared random stream, so
// adding, removing or reordering a draw changes the records made after it. Positions are worked
// out in degrees and feet and turned into arc-seconds on writing. Navaid, waypoint and obstruction
// keys are remembered per synthesizer, which keeps them unique across its calls.
constexpr double kPi = 3.14159265358979323846;
constexpr double kFeetPerDegree = 364567.0;  // of latitude
constexpr double kFeetPerMile = 6076.12;     // nautical

double ArcSeconds(double degrees) { return degrees * 3600.0; }

// Brings a heading into 0 up to but not including 360: the reverse of runway heading 184 is 364,
// which becomes 4.
double NormalHeading(double degrees) {
  while (degrees >= 360.0) degrees -= 360.0;
  while (degrees < 0.0) degrees += 360.0;
  return degrees;
}

// "09", or "09L" with a side letter.
std::string Designator(int number, char side) {
  char text[16];
  if (side != '\0') {
    snprintf(text, sizeof text, "%02d%c", number, side);
  } else {
    snprintf(text, sizeof text, "%02d", number);
  }
  return text;
}

// A runway that is left from one end is right from the other, so 09L pairs with 27R; a centre
// runway or one without a letter keeps its side.
char OppositeSide(char side) { return side == 'L' ? 'R' : side == 'R' ? 'L' : side; }

std::string Upper(const std::string& text) {
  std::string out = text;
  // The cast matters because toupper is undefined for negative values, which a plain char above
  // 127 can be.
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

// A frequency in kHz on a channel grid: `first` + step x k for k in 0..channels-1.
int32_t Channel(SampleRandom* random, int32_t first, int32_t step, int32_t channels) {
  // Between includes both ends, hence the minus one: 760 channels of 25 from 118000 end at 118000
  // + 25 x 759 = 136975.
  return first + step * random->Between(0, channels - 1);
}

}  // namespace

// The sine and cosine of the bearing split the distance into east and north parts, each then
// divided by the feet in a degree. Negative feet move the opposite way.
void OffsetPosition(double latitude, double longitude, double degrees, double feet,
                    double* toLatitude, double* toLongitude) {
  double bearing = degrees * kPi / 180.0;
  double lat = latitude + feet * std::cos(bearing) / kFeetPerDegree;
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees the scale is 0.5,
  // so the same feet cover twice as many degrees. The floor of 0.05 keeps the division bounded
  // near the poles.
  double scale = std::cos(latitude * kPi / 180.0);
  if (scale < 0.05) scale = 0.05;
  double lon = longitude + feet * std::sin(bearing) / (kFeetPerDegree * scale);
  if (lat > 89.9) lat = 89.9;
  if (lat < -89.9) lat = -89.9;
  // One turn is enough for a start within -180..180, since the distances used here stay well below
  // a full circle.
  if (lon > 180.0) lon -= 360.0;
  if (lon < -180.0) lon += 360.0;
  *toLatitude = lat;
  *toLongitude = lon;
}

// Draws runway directions until the site's runway count is used up; a group of parallels shares
// one number, heading and base length and counts as two or three runways. Nothing is written yet.
std::vector<RunwayPlan> TableSynthesizer::PlanRunways(const AirportSite& site) {
  std::vector<RunwayPlan> plans;
  int remaining = site.large ? random_.Between(2, 4) : random_.Between(1, 2);
  std::vector<int> usedNumbers;
  while (remaining > 0) {
    // Low-end numbers run 1..18; the high end is 18 more.
    int number;
    // Redrawing a used number keeps designators, and so the runway keys, distinct within the
    // airport. At most four numbers are needed out of 18, so the loop soon finds one.
    do {
      number = random_.Between(1, 18);
    } while (std::find(usedNumbers.begin(), usedNumbers.end(), number) != usedNumbers.end());
    usedNumbers.push_back(number);
    int group = 1;
    if (site.large && remaining >= 2 && random_.Chance(0.5)) {
      // Three parallels need at least three runways still to place, so that remaining ends at
      // exactly zero.
      group = remaining >= 3 && random_.Chance(0.3) ? 3 : 2;
    }
    const char* sides = group == 1 ? " " : group == 2 ? "LR" : "LCR";
    // The spread of 4 degrees stays under half a step of 10, so the heading still rounds to its
    // designator: number 9 gives 86 to 94.
    double heading = NormalHeading(number * 10.0 + random_.Uniform(-4.0, 4.0));
    int length = site.large ? random_.Between(70, 130) * 100 : random_.Between(40, 90) * 100;
    for (int j = 0; j < group; ++j) {
      RunwayPlan plan;
      char side = sides[j] == ' ' ? '\0' : sides[j];
      plan.lowEnd = Designator(number, side);
      plan.highEnd = Designator(number + 18, OppositeSide(side));
      plan.heading = heading;
      // Each further parallel is 500 feet shorter; groups occur only at large sites, so the
      // shortest is 7000 - 1000 = 6000 feet.
      plan.length = length - 500 * j;
      // Parallel runways stand 1200 feet apart, left of the landing direction first.
      double centerLat, centerLon;
      OffsetPosition(site.latitude, site.longitude, heading - 90.0,
                     1200.0 * (j - (group - 1) / 2.0), &centerLat, &centerLon);
      // The thresholds lie half a length either way from the centre along the heading, which makes
      // their distance match the written length.
      OffsetPosition(centerLat, centerLon, heading + 180.0, plan.length / 2.0, &plan.lowLatitude,
                     &plan.lowLongitude);
      OffsetPosition(centerLat, centerLon, heading, plan.length / 2.0, &plan.highLatitude,
                     &plan.highLongitude);
      plans.push_back(plan);
    }
    remaining -= group;
  }
  return plans;
}

// Writes one record per plan. Pass the same plans to AddIls, or its runway ends will not match
// these keys.
void TableSynthesizer::AddRunways(const AirportSite& site, const std::vector<RunwayPlan>& plans,
                                  TableRecords* runways) {
  static const char* const kHardSurfaces[] = {"ASP", "CON"};
  static const char* const kAllSurfaces[] = {"ASP", "ASP", "CON", "GRS", "GRV"};
  for (const RunwayPlan& plan : plans) {
    RecordWriter w(runways->layout(), runways->Add());
    w.Text("rkey", site.ident + ":" + plan.lowEnd);
    w.Text("rapt", site.ident);
    w.Text("rida", plan.lowEnd);
    w.Text("ridb", plan.highEnd);
    w.Double("rlaa", ArcSeconds(plan.lowLatitude));
    w.Double("rloa", ArcSeconds(plan.lowLongitude));
    w.Double("rlab", ArcSeconds(plan.highLatitude));
    w.Double("rlob", ArcSeconds(plan.highLongitude));
    w.Double("rhdg", std::round(plan.heading * 10.0) / 10.0);
    w.Int32("rlen", plan.length);
    w.Int32("rwid", site.large ? (random_.Chance(0.5) ? 150 : 200) : random_.Between(6, 15) * 10);
    // Repeated entries act as weights: asphalt comes up in two of five draws at smaller sites. The
    // argument of Below must equal the number of entries in the array.
    w.Text("rsur", site.large ? kHardSurfaces[random_.Below(2)] : kAllSurfaces[random_.Below(5)]);
    w.Byte("rlit", site.large || random_.Chance(0.8) ? 1 : 0);
    w.Int32("relv", site.elevation + random_.Between(-10, 10));
  }
}

// Decides for each runway end separately whether it is equipped, so a runway can have none, one or
// two records, each keyed by its own end.
void TableSynthesizer::AddIls(const AirportSite& site, const std::vector<RunwayPlan>& plans,
                              TableRecords* ils) {
  for (const RunwayPlan& plan : plans) {
    for (int end = 0; end < 2; ++end) {
      if (!random_.Chance(site.large ? 0.6 : 0.2)) continue;
      bool low = end == 0;
      // The localizer stands beyond the far end of the runway it serves.
      double course = NormalHeading(low ? plan.heading : plan.heading + 180.0);
      double lat, lon;
      OffsetPosition(low ? plan.highLatitude : plan.lowLatitude,
                     low ? plan.highLongitude : plan.lowLongitude, course, 1000.0, &lat, &lon);
      int type;
      if (random_.Chance(0.25)) {
        type = kIlsLocalizerOnly;
      } else {
        // These shares apply to the three quarters that are not localizer-only, so category one
        // makes up 0.75 x 0.6 = 45 percent of all installations.
        double pick = random_.Uniform(0.0, 1.0);
        type = pick < 0.6 ? kIlsCategoryOne : pick < 0.85 ? kIlsCategoryTwo : kIlsCategoryThree;
      }
      const std::string& runway = low ? plan.lowEnd : plan.highEnd;
      RecordWriter w(ils->layout(), ils->Add());
      w.Text("ikey", site.ident + ":" + runway);
      w.Text("iapt", site.ident);
      w.Text("irwy", runway);
      w.Double("ilat", ArcSeconds(lat));
      w.Double("ilon", ArcSeconds(lon));
      // Identifiers are not checked for repeats; the record is keyed by airport and runway end
      // instead.
      w.Text("iidn", "I" + random_.Letters(3));
      // Localizer channels: odd tenths from 108.10 to 111.95 MHz, each also at +50 kHz.
      w.Int32("ifrq", Channel(&random_, 108100, 200, 20) + (random_.Chance(0.5) ? 50 : 0));
      w.Double("icrs", std::round(course * 10.0) / 10.0);
      w.Double("igsa", type == kIlsLocalizerOnly ? 0.0 : 3.0);
      w.Int32("ielv", site.elevation);
      w.Int32("ityp", type);
      w.Text("inam", (type == kIlsLocalizerOnly ? "LOC RWY " : "ILS RWY ") + runway);
    }
  }
}

void TableSynthesizer::AddComms(const AirportSite& site, TableRecords* comms) {
  struct Service {
    const char* code;
    const char* call;
    double large;   // chance at a large airport
    double medium;  // chance at a medium one
  };
  static const Service kServices[] = {
      {"ATIS", " Information", 0.9, 0.4}, {"CLD", " Delivery", 0.8, 0.1},
      {"GND", " Ground", 1.0, 0.6},       {"TWR", " Tower", 1.0, 0.9},
      {"APP", " Approach", 0.9, 0.3},     {"DEP", " Departure", 0.6, 0.1},
  };
  for (const Service& service : kServices) {
    // Uniform stays below 1, so a chance of 1.0 always passes: every large airport gets ground and
    // tower, while a medium one may get no service at all.
    if (!random_.Chance(site.large ? service.large : service.medium)) continue;
    // VHF air band, 25 kHz channels from 118.000 to 136.975 MHz.
    int32_t frequency = Channel(&random_, 118000, 25, 760);
    double lat, lon;
    OffsetPosition(site.latitude, site.longitude, random_.Uniform(0.0, 360.0),
                   random_.Uniform(0.0, 2000.0), &lat, &lon);
    RecordWriter w(comms->layout(), comms->Add());
    // The service code keeps the keys of one airport distinct even when two services draw the same
    // frequency.
    w.Text("ckey", site.ident + ":" + service.code + ":" + std::to_string(frequency));
    w.Text("capt", site.ident);
    w.Double("clat", ArcSeconds(lat));
    w.Double("clon", ArcSeconds(lon));
    w.Int32("cfrq", frequency);
    w.Text("ctyp", service.code);
    w.Text("cnam", site.municipality + service.call);
  }
}

std::string TableSynthesizer::FreshNavaidIdent(const std::string& country, int letters,
                                               const std::string& preferred) {
  // Creates a zeroed count for a country seen for the first time; the reference stays valid while
  // other countries are added.
  std::array<int64_t, kMaxNavaidIdent + 1>& made = navaidIdentsMade_[country];
  // The size test also keeps the index into the counts in range. Inserting both checks the key and
  // reserves it, so a preferred ident already taken falls through to random ones.
  if (!preferred.empty() && preferred.size() <= static_cast<size_t>(kMaxNavaidIdent) &&
      navaidKeys_.insert(country + ":" + preferred).second) {
    ++made[preferred.size()];
    return preferred;
  }
  // Idents of the wanted length run out only in the largest benchmark countries;
  // longer ones take over once half of a length is used, so a draw stays likely to
  // find a free one.
  for (int length = letters; length <= kMaxNavaidIdent; ++length) {
    double capacity = std::pow(26.0, length);
    // With two letters there are 26 x 26 = 676 idents, so once more than 338 are made the search
    // moves on to three.
    if (made[length] > capacity / 2) continue;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string ident = random_.Letters(length);
      if (navaidKeys_.insert(country + ":" + ident).second) {
        ++made[length];
        return ident;
      }
    }
  }
  // Reached only when no length up to the maximum gave a free ident. No value is returned here, so
  // FatalError must not come back.
  FatalError("No free navaid identifier is left for a sample navaid.");
}

// Writes one station whose flags decide which frequencies are filled; the unused one is zero. The
// ident must come from FreshNavaidIdent, because the key is not checked here.
void TableSynthesizer::WriteNavaid(const AirportSite& site, const std::string& ident, int flags,
                                   TableRecords* navaids) {
  bool vhf = (flags & (kNavaidVor | kNavaidDme | kNavaidTacan)) != 0;
  bool ndb = (flags & kNavaidNdb) != 0;
  double lat, lon;
  OffsetPosition(site.latitude, site.longitude, random_.Uniform(0.0, 360.0),
                 random_.Uniform(0.5, vhf ? 8.0 : 6.0) * kFeetPerMile, &lat, &lon);
  RecordWriter w(navaids->layout(), navaids->Add());
  w.Text("nkey", site.country + ":" + ident);
  w.Text("naid", ident);
  w.Text("nnam", Upper(site.municipality));
  w.Double("nlat", ArcSeconds(lat));
  w.Double("nlon", ArcSeconds(lon));
  // VOR and DME channels: 50 kHz steps from 108.00 to 117.95 MHz; NDBs 190 to 535 kHz.
  w.Int32("nvfq", vhf ? Channel(&random_, 108000, 50, 200) : 0);
  w.Int32("nnfq", ndb ? random_.Between(190, 535) : 0);
  w.Int32("nelv", site.elevation + random_.Between(0, 200));
  // A station that is both VHF and NDB takes its range and class from the VHF side.
  w.Int32("nrng", vhf ? (site.large ? 130 : 40) : random_.Between(25, 75));
  w.Text("nctr", site.country);
  w.Text("ncls", vhf ? (site.large ? "H" : "L") : "T");
  w.Byte("nflg", static_cast<uint8_t>(flags));
  w.Text("napt", site.ident);
  w.Double("nmag", std::round(random_.Uniform(-20.0, 20.0) * 10.0) / 10.0);
}

// Adds no, one or two stations. Both kinds are drawn before anything is written, because a site
// with both may merge them into a single record.
void TableSynthesizer::AddNavaids(const AirportSite& site, TableRecords* navaids) {
  bool vor = random_.Chance(site.large ? 0.7 : 0.25);
  bool ndb = random_.Chance(site.large ? 0.3 : 0.35);
  int vorFlags = 0;
  if (vor) {
    double pick = random_.Uniform(0.0, 1.0);
    // The cut points are cumulative: 30 percent VOR alone, 50 percent with DME, 15 percent with
    // TACAN as well and 5 percent DME only.
    vorFlags = pick < 0.3    ? kNavaidVor
               : pick < 0.8  ? kNavaidVor | kNavaidDme
               : pick < 0.95 ? kNavaidVor | kNavaidDme | kNavaidTacan
                             : kNavaidDme;  // a DME alone is in neither name index
  }
  if (vor && ndb && random_.Chance(0.3)) {
    // One station of both kinds: it belongs in the VOR and in the NDB indexes.
    WriteNavaid(site, FreshNavaidIdent(site.country, 3, ""), vorFlags | kNavaidNdb, navaids);
    return;
  }
  if (vor) {
    // A VOR usually carries the name of the town it serves.
    std::string preferred = Upper(site.municipality).substr(0, 3);
    // Short names and names with a space, dot or digit at the front are refused: Seattle offers
    // SEA, but St. Louis would give "ST." and gets random letters.
    bool letters = preferred.size() == 3;
    for (char c : preferred) letters = letters && isupper(static_cast<unsigned char>(c));
    WriteNavaid(site, FreshNavaidIdent(site.country, 3, letters ? preferred : ""), vorFlags,
                navaids);
  }
  if (ndb) WriteNavaid(site, FreshNavaidIdent(site.country, 2, ""), kNavaidNdb, navaids);
}

// Redraws the name until its key is new. The key includes the country, so the same name may occur
// in two countries.
void TableSynthesizer::AddWaypoint(const AirportSite& site, TableRecords* waypoints) {
  std::string name, key;
  for (int attempt = 0;; ++attempt) {
    name = random_.Letters(5);
    key = name + ":" + site.country;
    if (waypointKeys_.insert(key).second) break;
    // Bounds the search, so a country whose names are nearly used up ends the run instead of
    // looping forever.
    if (attempt > 1000) FatalError("No free waypoint name is left for a sample waypoint.");
  }
  double lat, lon;
  OffsetPosition(site.latitude, site.longitude, random_.Uniform(0.0, 360.0),
                 random_.Uniform(2.0, 80.0) * kFeetPerMile, &lat, &lon);
  RecordWriter w(waypoints->layout(), waypoints->Add());
  w.Text("wkey", key);
  w.Text("wnam", name);
  w.Double("wlat", ArcSeconds(lat));
  w.Double("wlon", ArcSeconds(lon));
  w.Text("wctr", site.country);
  w.Byte("wtyp", static_cast<uint8_t>(random_.Between(1, 3)));
  w.Text("wapt", site.ident);
}

void TableSynthesizer::AddObstruction(const AirportSite& site, TableRecords* obstructions) {
  static const char* const kKinds[] = {"TOWER", "ANTENNA",      "BUILDING",
                                       "STACK", "WIND TURBINE", "POWER LINE",
                                       "CRANE", "BRIDGE",       "STADIUM LIGHT"};
  // A new country starts from zero, so its first key ends in 0000001. Serials need no draw and no
  // lookup to be unique.
  int serial = ++obstructionSerials_[site.country];
  // The key has seven digits for the serial; an eighth would outgrow the key format and its
  // 12-byte field.
  if (serial > 9999999) FatalError("Too many sample obstructions in one country.");
  char key[16];
  snprintf(key, sizeof key, "%s-%07d", site.country.c_str(), serial);
  double lat, lon;
  OffsetPosition(site.latitude, site.longitude, random_.Uniform(0.0, 360.0),
                 random_.Uniform(0.5, 15.0) * kFeetPerMile, &lat, &lon);
  int height = random_.Between(100, 1500);
  RecordWriter w(obstructions->layout(), obstructions->Add());
  w.Text("okey", key);
  w.Double("olat", ArcSeconds(lat));
  w.Double("olon", ArcSeconds(lon));
  w.Int32("ohgt", height);
  // The top is the ground plus the same height written above, so the two fields always agree.
  w.Int32("oelv", site.elevation + random_.Between(0, 300) + height);
  // Anything above 200 feet is lighted without a draw; lower obstacles are lighted in three of ten
  // cases.
  w.Byte("olit", height > 200 || random_.Chance(0.3) ? 1 : 0);
  w.Text("octr", site.country);
  w.Text("otyp", kKinds[random_.Below(9)]);
  w.Text("oapt", site.ident);
}
