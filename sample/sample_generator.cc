// Held-back airports: every 400th real airport (from the 200th) stays out of the
// table. So the sample export of new airports carries real airports with keys the
// table lacks. The other sample exports carry their runways, frequencies, ILS and
// navaids as new records.

#include "sample/sample_generator.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "sample/record_changes.h"

using namespace teskar;

namespace {

// Draws the tables of a sample installation from real airports, then exports that fit those
// tables. The constructor splits the airports into installed and held back; BuildTables places
// records around the installed ones and remembers their sites. SampleExports and FractionExports
// copy stored records and place new ones at those sites, so BuildTables must run first. The random
// streams are members with fixed seeds that advance as they are drawn from, so adding or
// reordering draws changes the records that follow.
constexpr uint64_t kAirportSeed = 0x5A4D504C45415054ull;
constexpr uint64_t kWaypointSeed = 0x5741595054000001ull;
constexpr uint64_t kObstructionSeed = 0x4F42535400000001ull;
constexpr uint64_t kExportSeed = 0x4445580000000001ull;

constexpr size_t kHoldBackEvery = 400;
// Counted from 0: of 1000 airports, 199, 599 and 999 are held back and 997 installed.
constexpr size_t kHoldBackFrom = 199;
constexpr int64_t kChangedPerSample = 12;
constexpr int64_t kNewPerSample = 12;

// Synthetic airports of a scaled-up table take 'X' identifiers; airports made for
// exports take 'Y', so they never meet a stored one.
constexpr char kSyntheticLetter = 'X';
constexpr char kFreshLetter = 'Y';

}  // namespace

SampleGenerator::SampleGenerator(std::vector<SourceAirport> airports, const SampleOptions& options)
    : options_(options),
      real_(std::move(airports)),
      airports_(kAirportSeed),
      waypoints_(kWaypointSeed),
      obstructions_(kObstructionSeed),
      exportRandom_(kExportSeed) {
  for (int i = 0; i < kSampleTableCount; ++i) {
    tables_[i].reset(new TableRecords(LayoutOf(static_cast<SampleTable>(i))));
  }
  // Both lists hold positions in real_, which must therefore keep its order from here on.
  for (size_t i = 0; i < real_.size(); ++i) {
    (i % kHoldBackEvery == kHoldBackFrom ? heldBack_ : installed_).push_back(i);
  }
}

// Adds one airport and everything at it, with `into` giving the target of each table by its
// SampleTable number. The runways are planned once and the plan is shared, so the airport's runway
// count, the runway records and the ILS records agree.
AirportSite SampleGenerator::AddAirport(const SourceAirport& source, TableRecords* const* into) {
  AirportSite site = SiteOf(source);
  std::vector<RunwayPlan> plans = airports_.PlanRunways(site);
  EncodeAirport(source, static_cast<int>(plans.size()), LayoutOf(SampleTable::kAirport),
                into[static_cast<int>(SampleTable::kAirport)]->Add());
  airports_.AddRunways(site, plans, into[static_cast<int>(SampleTable::kRunway)]);
  airports_.AddIls(site, plans, into[static_cast<int>(SampleTable::kIls)]);
  airports_.AddComms(site, into[static_cast<int>(SampleTable::kComm)]);
  airports_.AddNavaids(site, into[static_cast<int>(SampleTable::kNavaid)]);
  return site;
}

// Meant to run once per generator, since the tables and sites_ are only appended to.
void SampleGenerator::BuildTables() {
  // Tables left out are still drawn (into scratch tables emptied after each airport),
  // so the tables that are built do not depend on which others are.
  std::unique_ptr<TableRecords> scratch[kSampleTableCount];
  TableRecords* into[kSampleTableCount];
  for (int i = 0; i < kSampleTableCount; ++i) {
    scratch[i].reset(new TableRecords(LayoutOf(static_cast<SampleTable>(i))));
    into[i] = options_.tables[i] ? tables_[i].get() : scratch[i].get();
  }
  auto add = [&](const SourceAirport& source) {
    sites_.push_back(AddAirport(source, into));
    for (auto& s : scratch) s->Clear();
  };

  std::unordered_set<std::string> realIdents;
  for (const SourceAirport& a : real_) realIdents.insert(a.ident);
  for (size_t i : installed_) add(real_[i]);
  // The scale never removes real airports: with 997 installed, a scale of 500 still gives 997,
  // while 5000 adds 4003 synthetic ones.
  int64_t wanted = std::max<int64_t>(options_.scale, static_cast<int64_t>(installed_.size()));
  for (uint64_t n = 0; static_cast<int64_t>(sites_.size()) < wanted; ++n) {
    std::string ident = SyntheticIdent(kSyntheticLetter, n);
    // A skipped identifier uses up its n, which is why the loop watches the number of sites and
    // not n.
    if (realIdents.count(ident) != 0) continue;
    // The bases are taken in turn, starting over after the last. Position 0 is never held back, so
    // installed_ has an entry whenever real_ does and the remainder is defined.
    const SourceAirport& base = real_[installed_[n % installed_.size()]];
    add(SyntheticAirport(base, ident, airports_.random()));
  }

  int64_t waypoints = options_.scale > 0 ? options_.scale : kDefaultWaypoints;
  int64_t obstructions = options_.scale > 0 ? options_.scale : kDefaultObstructions;
  if (Includes(SampleTable::kWaypoint)) {
    TableRecords* table = tables_[static_cast<int>(SampleTable::kWaypoint)].get();
    for (int64_t i = 0; i < waypoints; ++i) {
      // The site is drawn from the waypoints' own stream, so leaving this table out does not shift
      // the obstructions.
      waypoints_.AddWaypoint(sites_[waypoints_.random()->Below(sites_.size())], table);
    }
  }
  if (Includes(SampleTable::kObstruct)) {
    TableRecords* table = tables_[static_cast<int>(SampleTable::kObstruct)].get();
    for (int64_t i = 0; i < obstructions; ++i) {
      obstructions_.AddObstruction(sites_[obstructions_.random()->Below(sites_.size())], table);
    }
  }
  // The archive writer requires records sorted by key, and AddChanged picks by position in this
  // order.
  for (auto& table : tables_) table->SortByKey();
}

// freshAirports_ runs on across all exports, so no two fresh airports share an identifier.
SourceAirport SampleGenerator::FreshAirport() {
  const SourceAirport& base = real_[installed_[exportRandom_.Below(installed_.size())]];
  return SyntheticAirport(base, SyntheticIdent(kFreshLetter, freshAirports_++), airports_.random());
}

void SampleGenerator::AddChanged(SampleTable table, int64_t count, TableRecords* out) {
  const TableRecords& stored = Table(table);
  // Without this limit the loop below would never end once every record was picked. An empty table
  // gives a count of 0, so nothing is drawn.
  count = std::min(count, stored.count());
  std::vector<bool> picked(stored.count(), false);
  std::vector<uint8_t> copy(stored.layout().recordSize);
  for (int64_t made = 0; made < count;) {
    int64_t i = exportRandom_.Below(static_cast<uint32_t>(stored.count()));
    // A repeated draw is dropped without counting, so no key appears twice among the changed
    // records.
    if (picked[i]) continue;
    picked[i] = true;
    // The change is made on a copy; the stored record stays as the installation has it.
    std::copy(stored.At(i), stored.At(i) + copy.size(), copy.begin());
    ChangeRecord(table, copy.data(), &exportRandom_);
    out->AddCopy(copy.data());
    ++made;
  }
}

void SampleGenerator::AddNew(SampleTable table, int64_t count, TableRecords* out) {
  // `count` is added to what `out` already holds: with 5 records there and 12 asked for, the goal
  // is 17.
  const int64_t goal = out->count() + count;
  if (table == SampleTable::kWaypoint) {
    while (out->count() < goal)
      waypoints_.AddWaypoint(sites_[exportRandom_.Below(sites_.size())], out);
    return;
  }
  if (table == SampleTable::kObstruct) {
    while (out->count() < goal) {
      obstructions_.AddObstruction(sites_[exportRandom_.Below(sites_.size())], out);
    }
    return;
  }
  // The other tables' new keys come with new airports: everything at a fresh airport
  // is new. The records of the other tables are drawn and dropped.
  std::unique_ptr<TableRecords> scratch[kSampleTableCount];
  TableRecords* into[kSampleTableCount];
  for (int i = 0; i < kSampleTableCount; ++i) {
    scratch[i].reset(new TableRecords(LayoutOf(static_cast<SampleTable>(i))));
    into[i] = scratch[i].get();
  }
  // `out` takes the place of one scratch table, so the clearing below never touches the records
  // being collected.
  into[static_cast<int>(table)] = out;
  while (out->count() < goal) {
    AddAirport(FreshAirport(), into);
    for (auto& s : scratch) s->Clear();
  }
  // One airport can bring several records and overshoot: at 9 of 10, an airport with three runways
  // makes 12, and the last two are cut.
  out->Truncate(goal);
}

void SampleGenerator::Shuffle(TableRecords* records) {
  const int size = records->layout().recordSize;
  std::vector<uint8_t> swap(size);
  // Walks down from the last record, swapping each with one at or before it; tables of 0 or 1
  // records are left alone.
  for (int64_t i = records->count() - 1; i > 0; --i) {
    int64_t j = exportRandom_.Below(static_cast<uint32_t>(i + 1));
    // std::copy must not be given a target that is its own source.
    if (i == j) continue;
    std::copy(records->At(i), records->At(i) + size, swap.begin());
    std::copy(records->At(j), records->At(j) + size, records->At(i));
    std::copy(swap.begin(), swap.end(), records->At(j));
  }
}

SampleExport SampleGenerator::MakeExport(SampleTable table, const std::string& suffix) {
  const TableLayout& layout = LayoutOf(table);
  return SampleExport{std::string("exports\\") + layout.exportName + suffix + ".dex",
                      TableRecords(layout)};
}

std::vector<SampleExport> SampleGenerator::SampleExports() {
  std::vector<SampleExport> exports;
  // The held-back airports and everything at them.
  SampleExport newAirports = MakeExport(SampleTable::kAirport, "-new");
  std::vector<SampleExport> perTable;
  perTable.reserve(kSampleTableCount);  // the pointers below must stay valid
  TableRecords* into[kSampleTableCount];
  for (int i = 0; i < kSampleTableCount; ++i) {
    perTable.push_back(MakeExport(static_cast<SampleTable>(i), ""));
    into[i] = &perTable.back().records;
  }
  // New airports go to their own export, so perTable's airport entry stays empty.
  into[static_cast<int>(SampleTable::kAirport)] = &newAirports.records;
  for (size_t i : heldBack_) AddAirport(real_[i], into);

  SampleExport changedAirports = MakeExport(SampleTable::kAirport, "-changed");
  AddChanged(SampleTable::kAirport, kChangedPerSample, &changedAirports.records);
  exports.push_back(std::move(newAirports));
  exports.push_back(std::move(changedAirports));

  // Starts after the airport table, whose two exports are already in the list.
  for (int i = 1; i < kSampleTableCount; ++i) {
    SampleTable table = static_cast<SampleTable>(i);
    SampleExport& e = perTable[i];
    // AddAirport makes no waypoints or obstructions, so the held-back airports gave these two
    // tables nothing new.
    if (table == SampleTable::kWaypoint || table == SampleTable::kObstruct) {
      AddNew(table, kNewPerSample, &e.records);
    }
    AddChanged(table, kChangedPerSample, &e.records);
    // Mixes new and changed records, which were appended in separate runs.
    Shuffle(&e.records);
    if (Includes(table)) exports.push_back(std::move(e));
  }
  return exports;
}

std::vector<SampleExport> SampleGenerator::FractionExports(double fraction) {
  std::vector<SampleExport> exports;
  for (int i = 0; i < kSampleTableCount; ++i) {
    SampleTable table = static_cast<SampleTable>(i);
    if (!Includes(table)) continue;
    // Half of 25 records is 12.5, rounded to 13: 6 changed and 7 new, the odd one going to the
    // new.
    int64_t total = std::llround(fraction * static_cast<double>(Table(table).count()));
    int64_t changed = std::min(total / 2, Table(table).count());
    SampleExport e = MakeExport(table, "-fraction");
    AddNew(table, total - changed, &e.records);
    AddChanged(table, changed, &e.records);
    Shuffle(&e.records);
    exports.push_back(std::move(e));
  }
  return exports;
}
