// The tables around the airports: runways, ILS, frequencies and navaids for each
// airport site, and waypoints and obstructions scattered near the sites. Everything
// comes from one seeded SampleRandom, so the same calls in the same order give the
// same records.
//
// The synthesizer remembers every navaid, waypoint and obstruction key it has made,
// so a record it makes later (for an export's new keys) never repeats one that is
// in the table. Runway, ILS and frequency keys begin with their airport's
// identifier and are new whenever the airport is.

#ifndef SAMPLE_SYNTHETIC_TABLES_H_
#define SAMPLE_SYNTHETIC_TABLES_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "sample/airport_sites.h"
#include "sample/sample_random.h"
#include "sample/table_records.h"

// One runway of a site before it is written: what both the runway and the ILS
// records need.
struct RunwayPlan {
  std::string lowEnd;                          // "09L"
  std::string highEnd;                         // "27R"
  double heading = 0;                          // true heading of the low end, degrees
  int length = 0;                              // feet
  double lowLatitude = 0, lowLongitude = 0;    // threshold of the low end, degrees
  double highLatitude = 0, highLongitude = 0;  // threshold of the high end
};

class TableSynthesizer {
 public:
  explicit TableSynthesizer(uint64_t seed) : random_(seed) {}

  SampleRandom* random() { return &random_; }

  std::vector<RunwayPlan> PlanRunways(const AirportSite& site);
  void AddRunways(const AirportSite& site, const std::vector<RunwayPlan>& plans,
                  TableRecords* runways);
  void AddIls(const AirportSite& site, const std::vector<RunwayPlan>& plans, TableRecords* ils);
  void AddComms(const AirportSite& site, TableRecords* comms);
  void AddNavaids(const AirportSite& site, TableRecords* navaids);

  // One waypoint or obstruction near `site`, with a key not made before.
  void AddWaypoint(const AirportSite& site, TableRecords* waypoints);
  void AddObstruction(const AirportSite& site, TableRecords* obstructions);

 private:
  // A navaid key (country:ident) not made before, its ident `letters` long where
  // that is still free, longer otherwise; `preferred` (at most kMaxNavaidIdent
  // letters) is tried first.
  std::string FreshNavaidIdent(const std::string& country, int letters,
                               const std::string& preferred);
  void WriteNavaid(const AirportSite& site, const std::string& ident, int flags,
                   TableRecords* navaids);

  SampleRandom random_;
  static constexpr int kMaxNavaidIdent = 5;  // letters; the ident field holds 5 and a zero
  std::unordered_set<std::string> navaidKeys_;
  // Idents made per country, by length.
  std::map<std::string, std::array<int64_t, kMaxNavaidIdent + 1>> navaidIdentsMade_;
  std::unordered_set<std::string> waypointKeys_;
  std::map<std::string, int> obstructionSerials_;  // next serial per country
};

// The point `feet` from (latitude, longitude) on the true bearing `degrees`, on a
// flat local approximation that is close enough for tens of miles.
void OffsetPosition(double latitude, double longitude, double degrees, double feet,
                    double* toLatitude, double* toLongitude);

#endif  // SAMPLE_SYNTHETIC_TABLES_H_
