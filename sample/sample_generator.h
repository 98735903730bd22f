// The whole sample: the seven tables of an installation built around the real
// airports, and the export files that go with it. The installation itself is
// written by installation_writer.h and the exports by export_writer.h; this is where
// their records are decided.
//
// Sizes: the airport table holds the real airports but a few held back for the
// sample export of new airports. --scale N makes it N airports when N is larger (the
// rest synthetic), and gives the waypoint and obstruction tables N records each.
// The runway, ILS, frequency and navaid tables follow from the airports.
//
// Everything is deterministic: each table draws from its own fixed seed, so a table
// is the same whichever other tables are asked for.

#ifndef SAMPLE_SAMPLE_GENERATOR_H_
#define SAMPLE_SAMPLE_GENERATOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sample/airport_data.h"
#include "sample/airport_sites.h"
#include "sample/sample_random.h"
#include "sample/synthetic_tables.h"
#include "sample/table_records.h"

struct SampleOptions {
  int64_t scale = 0;  // 0: the default sizes
  bool tables[kSampleTableCount] = {true, true, true, true, true, true, true};
};

// The records of one export file, in the order the file holds them.
struct SampleExport {
  std::string file;  // relative to the installation, such as "exports\\airport-new.dex"
  TableRecords records;
};

class SampleGenerator {
 public:
  static constexpr int64_t kDefaultWaypoints = 10000;
  static constexpr int64_t kDefaultObstructions = 5000;

  SampleGenerator(std::vector<SourceAirport> airports, const SampleOptions& options);

  // Fills every table that the options ask for, sorted by key.
  void BuildTables();
  bool Includes(SampleTable table) const { return options_.tables[static_cast<int>(table)]; }
  const TableRecords& Table(SampleTable table) const { return *tables_[static_cast<int>(table)]; }

  // The sample exports, for the included tables: "airport-new" (airports held back
  // from the table), "airport-changed" (stored airports with changed fields), and one
  // per other table mixing new keys with changed stored records.
  // REQUIRES: BuildTables().
  std::vector<SampleExport> SampleExports();

  // For each included table an export "<table>-fraction" of `fraction` x its record
  // count, half of them new keys and half changed stored records, in mixed order.
  // REQUIRES: BuildTables(), then SampleExports() if it is wanted as well (the exports
  // are drawn from the same sources in that order).
  std::vector<SampleExport> FractionExports(double fraction);

 private:
  // Writes `source` and its runways, ILS, frequencies and navaids into the tables (or
  // into `into` when given), and returns its site.
  AirportSite AddAirport(const SourceAirport& source, TableRecords* const* into);
  // A new airport not in the table, near a real one.
  SourceAirport FreshAirport();
  // `count` distinct stored records of `table`, each changed, appended to `out`.
  void AddChanged(SampleTable table, int64_t count, TableRecords* out);
  // `count` records of `table` with keys the table does not hold.
  void AddNew(SampleTable table, int64_t count, TableRecords* out);
  void Shuffle(TableRecords* records);
  SampleExport MakeExport(SampleTable table, const std::string& suffix);

  SampleOptions options_;
  std::vector<SourceAirport> real_;
  std::vector<size_t> installed_;  // indexes into real_ of the airports the table holds
  std::vector<size_t> heldBack_;   // the others: the sample export's new airports
  std::vector<AirportSite> sites_;
  std::unique_ptr<TableRecords> tables_[kSampleTableCount];
  TableSynthesizer airports_;  // airports and everything at them
  TableSynthesizer waypoints_;
  TableSynthesizer obstructions_;
  SampleRandom exportRandom_;
  uint64_t freshAirports_ = 0;
};

#endif  // SAMPLE_SAMPLE_GENERATOR_H_
