// One change routine per table. Positions move by small amounts, as a resurvey
// would move them; near a grid line that is enough to change the grid square.

#include "sample/record_changes.h"

#include <cmath>

#include "sample/record_fields.h"

namespace {

// Alters records in place, with ChangeRecord choosing the routine by table. Each routine lays a
// reader and a writer over the same bytes, so a read that follows a write to the same field sees
// the new value. Nudge shifts both angles by up to `seconds` arc-seconds either way. The draws
// come from the caller's random source, so their order decides the outcome.
void Nudge(RecordWriter* w, const RecordReader& r, const char* latitude, const char* longitude,
           double seconds, SampleRandom* random) {
  w->Double(latitude, r.Double(latitude) + random->Uniform(-seconds, seconds));
  w->Double(longitude, r.Double(longitude) + random->Uniform(-seconds, seconds));
}

void ChangeAirport(const TableLayout& layout, uint8_t* record, SampleRandom* random) {
  RecordReader r(layout, record);
  RecordWriter w(layout, record);
  std::string town = r.Text("amun");
  std::string name = r.Text("anam");
  std::string renamed = (town.empty() ? name : town) + " Regional Airport";
  // A record already named "<town> Regional Airport" gets the suffix instead, so the composed name
  // differs from the old one.
  w.Text("anam", renamed != name ? renamed : name + " (new terminal)");
  w.Int32("aelv", r.Int32("aelv") + random->Between(1, 30));
  w.Byte("asch", r.Byte("asch") ? 0 : 1);
  Nudge(&w, r, "alat", "alon", 30.0, random);
}

void ChangeRunway(const TableLayout& layout, uint8_t* record, SampleRandom* random) {
  RecordReader r(layout, record);
  RecordWriter w(layout, record);
  // The added length is what makes the record differ, since the surface may already be ASP and the
  // lighting byte 1.
  w.Int32("rlen", r.Int32("rlen") + random->Between(5, 15) * 100);
  w.Text("rsur", "ASP");
  w.Byte("rlit", 1);
}

void ChangeComm(const TableLayout& layout, uint8_t* record, SampleRandom* random) {
  RecordReader r(layout, record);
  RecordWriter w(layout, record);
  w.Text("cnam", r.Text("cnam") + " Radio");
  Nudge(&w, r, "clat", "clon", 20.0, random);
}

void ChangeIls(const TableLayout& layout, uint8_t* record, SampleRandom* random) {
  RecordReader r(layout, record);
  RecordWriter w(layout, record);
  int type = r.Int32("ityp");
  // Localizers gain a glide slope; full installations are upgraded or lose theirs.
  if (type == kIlsLocalizerOnly) {
    type = kIlsCategoryOne;
  } else if (type < kIlsCategoryThree && random->Chance(0.5)) {
    // Stepping by one needs the category constants to be consecutive. A category three
    // installation never gets here and drops to localizer only.
    type = type + 1;
  } else {
    type = kIlsLocalizerOnly;
  }
  std::string runway = r.Text("irwy");
  w.Int32("ityp", type);
  // The angle and the name are both rebuilt from the new type, so the three fields agree.
  w.Double("igsa", type == kIlsLocalizerOnly ? 0.0 : 3.0);
  w.Text("inam", (type == kIlsLocalizerOnly ? "LOC RWY " : "ILS RWY ") + runway);
}

void ChangeNavaid(const TableLayout& layout, uint8_t* record, SampleRandom* random) {
  RecordReader r(layout, record);
  RecordWriter w(layout, record);
  int flags = r.Byte("nflg");
  // A VOR is withdrawn (its DME stays) or one is added; an NDB likewise.
  if (random->Chance(0.5)) {
    // Withdrawing the VOR sets the DME flag even where it was clear, so a lone VOR becomes a lone
    // DME.
    flags = (flags & kNavaidVor) ? (flags & ~kNavaidVor) | kNavaidDme : flags | kNavaidVor;
  } else {
    flags ^= kNavaidNdb;
  }
  // Toggling a lone NDB leaves no flags at all, so it is put back; the record still changes
  // through its name below.
  if (flags == 0) flags = kNavaidNdb;
  bool vhf = (flags & (kNavaidVor | kNavaidDme | kNavaidTacan)) != 0;
  bool ndb = (flags & kNavaidNdb) != 0;
  // Frequencies follow the flags: a band without a facility is zeroed, a frequency already there
  // is kept, and one is drawn only where the field holds 0. A draw of 10 gives 108000 + 50 * 10 =
  // 108500.
  if (!vhf) {
    w.Int32("nvfq", 0);
  } else if (r.Int32("nvfq") == 0) {
    w.Int32("nvfq", 108000 + 50 * random->Between(0, 199));
  }
  if (!ndb) {
    w.Int32("nnfq", 0);
  } else if (r.Int32("nnfq") == 0) {
    w.Int32("nnfq", random->Between(190, 535));
  }
  w.Byte("nflg", static_cast<uint8_t>(flags));
  w.Text("nnam", r.Text("nnam") + " " + (ndb && !vhf ? "NDB" : "VOR"));
}

void ChangeWaypoint(const TableLayout& layout, uint8_t* record, SampleRandom* random) {
  RecordReader r(layout, record);
  RecordWriter w(layout, record);
  // The types cycle 1, 2, 3 and back to 1 (3 % 3 + 1), so the new value always differs from the
  // old.
  w.Byte("wtyp", static_cast<uint8_t>(r.Byte("wtyp") % 3 + 1));
  Nudge(&w, r, "wlat", "wlon", 600.0, random);
}

void ChangeObstruction(const TableLayout& layout, uint8_t* record, SampleRandom* random) {
  RecordReader r(layout, record);
  RecordWriter w(layout, record);
  // Height and elevation grow by the same draw, which keeps their difference: 300 and 1300 with 50
  // become 350 and 1350.
  int grown = random->Between(10, 200);
  w.Int32("ohgt", r.Int32("ohgt") + grown);
  w.Int32("oelv", r.Int32("oelv") + grown);
  w.Byte("olit", 1);
  Nudge(&w, r, "olat", "olon", 5.0, random);
}

}  // namespace

// The record must be of the given table, because the layout is looked up from it. A table without
// a case here would leave its record unchanged.
void ChangeRecord(SampleTable table, uint8_t* record, SampleRandom* random) {
  const TableLayout& layout = LayoutOf(table);
  switch (table) {
    case SampleTable::kAirport:
      return ChangeAirport(layout, record, random);
    case SampleTable::kRunway:
      return ChangeRunway(layout, record, random);
    case SampleTable::kComm:
      return ChangeComm(layout, record, random);
    case SampleTable::kIls:
      return ChangeIls(layout, record, random);
    case SampleTable::kNavaid:
      return ChangeNavaid(layout, record, random);
    case SampleTable::kWaypoint:
      return ChangeWaypoint(layout, record, random);
    case SampleTable::kObstruct:
      return ChangeObstruction(layout, record, random);
  }
}
