// dump TABLE [--format csv|json|jsonl] [filters]: the table's records in stored
// order, read straight from the archive and written one at a time, so memory stays
// the same whatever the table's size. The filters of record_filter.h choose records
// and columns. A key condition (--key, --key-prefix, --from, --to) is a search of
// the table's key order for its first record, then a read up to the first record
// past its end: it costs a search, not a scan.

#include <cstring>
#include <string>
#include <vector>

#include "teskdb/columns.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/installed_table.h"
#include "teskdb/output.h"
#include "teskdb/record_filter.h"
#include "teskdb/record_writer.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/table_name.h"

using namespace teskar;

namespace {

// The first record whose key is not below `low`, as the insertion orders keys.
int64_t FirstNotBelow(const InstalledTable& table, const RecordFilter& filter,
                      const std::vector<uint8_t>& low) {
  std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()));
  int64_t lo = 0;
  int64_t hi = table.RecordCount();
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    table.ReadRecord(mid, record.data());
    if (filter.CompareKey(record.data(), low.data()) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

}  // namespace

int Dump(const CommandOptions& options, const std::string& tableName) {
  const TableKind& kind = TableKindNamed(tableName);
  const RecordFormat format =
      options.format.empty() ? RecordFormat::kCsv : RecordFormatNamed(options.format);
  const CsvStyle csv = CsvStyleNamed(options.noHeader, options.lineEnds);
  Installation installation = Installation::Locate(options.install);
  ScratchFolder scratch;
  InstallationLock lock(installation);
  InstalledTable table(installation, kind, scratch);
  lock.OpensDone();
  ColumnSet set = MakeColumns(table.definition(), table.RecordSize(), options.types);
  RecordFilter filter(options.choice, set, table.RecordSize());

  const int64_t first = filter.HasKeyBounds() ? FirstNotBelow(table, filter, filter.LowKey()) : 0;
  Output out;
  RecordWriter writer(&out, format, filter.columns(), csv);
  RecordStream records = table.Records(first);
  int64_t written = 0;
  while (filter.limit() < 0 || written < filter.limit()) {
    const uint8_t* record = records.Next();
    if (record == nullptr) break;
    if (filter.HasKeyBounds() && filter.PastEnd(record)) break;
    if (!filter.Matches(record)) continue;
    writer.Write(record, first + records.number());
    ++written;
  }
  writer.End();
  out.Flush();
  if (options.choice.hasKey && written == 0 && filter.limit() != 0) {
    EndCommand(kExitFound, "no record of table " + ShortName(kind) + " has the key " +
                               ShownText(options.choice.key));
  }
  return kExitOk;
}
