// dump TABLE [--format csv|json] [--key KEY]: the table's records in stored order,
// read straight from the archive and written one at a time, so memory stays the same
// whatever the table's size. With --key, only the records whose key is KEY: the key
// is given as a value of the key column (a text, or hex), and compared as the
// table's insertion compares keys, as text for a text key, byte for byte otherwise.

#include <cstring>
#include <string>
#include <vector>

#include "teskdb/columns.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/field_value.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/installed_table.h"
#include "teskdb/output.h"
#include "teskdb/record_writer.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/table_name.h"

namespace {

// True when the key field of `record` matches the key bytes `wanted`.
bool KeyMatches(const Column& key, const uint8_t* record, const std::vector<uint8_t>& wanted) {
  const char* stored = reinterpret_cast<const char*>(record + key.offset);
  const char* given = reinterpret_cast<const char*>(wanted.data());
  const size_t width = static_cast<size_t>(key.width);
  if (key.kind == ValueKind::kText) return strncmp(stored, given, width) == 0;
  return memcmp(stored, given, width) == 0;
}

}  // namespace

int Dump(const CommandOptions& options, const std::string& tableName, bool hasKey,
         const std::string& key) {
  const TableKind& kind = TableKindNamed(tableName);
  const RecordFormat format =
      options.format.empty() ? RecordFormat::kCsv : RecordFormatNamed(options.format);
  Installation installation = Installation::Locate(options.install);
  ScratchFolder scratch;
  InstallationLock lock(installation);
  InstalledTable table(installation, kind, scratch);
  lock.OpensDone();
  ColumnSet set = MakeColumns(table.definition(), table.RecordSize(), options.types);

  std::vector<uint8_t> wanted;
  if (hasKey) {
    if (set.keyColumn < 0) EndCommand(kExitError, "the table's key field lies outside its records");
    const Column& keyColumn = set.columns[set.keyColumn];
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), 0);
    InputValue value;
    value.text = key;
    std::string error;
    if (!EncodeField(keyColumn, value, record.data(), &error)) {
      EndCommand(kExitError, "--key " + key + ": " + error);
    }
    wanted.assign(record.begin() + keyColumn.offset,
                  record.begin() + keyColumn.offset + keyColumn.width);
  }

  Output out;
  RecordWriter writer(&out, format, set.columns);
  RecordStream records = table.Records();
  int64_t written = 0;
  while (const uint8_t* record = records.Next()) {
    if (hasKey && !KeyMatches(set.columns[set.keyColumn], record, wanted)) continue;
    writer.Write(record, records.number());
    ++written;
  }
  writer.End();
  out.Flush();
  if (hasKey && written == 0) {
    EndCommand(kExitFound, "no record of table " + ShortName(kind) + " has the key " + key);
  }
  return kExitOk;
}
