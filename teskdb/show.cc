// show FILE.dex [--format csv|json]: an export's header (the table it names, its
// record size and count, and how the count compares with the file's length) and its
// records, decoded with the definition of that table in the installation. Without
// --format the header comes first, then an empty line and the records as a table;
// with it, standard output holds the records exactly as dump writes them (so that it
// feeds make-dex) and the header goes to standard error.
//
// The records shown are those an import takes: as many as the header counts, as far
// as the file holds them. The export's own record size lays them out; a field that
// does not fit it is left out.

#include <cstdio>
#include <string>
#include <vector>

#include "teskdb/columns.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/export_file.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/installed_table.h"
#include "teskdb/output.h"
#include "teskdb/record_writer.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/table_name.h"

int Show(const CommandOptions& options, const std::string& fileName) {
  const bool formatted = !options.format.empty();
  const RecordFormat format = formatted ? RecordFormatNamed(options.format) : RecordFormat::kTable;
  Installation installation = Installation::Locate(options.install);
  ExportFile file(FromStartFolder(fileName), fileName);

  // The header's lines: on standard output before a table, on standard error
  // beside formatted records.
  Output headerOut(formatted ? stderr : stdout);
  const ExportHeader& header = file.header();
  if (!file.HeaderComplete()) {
    headerOut.Line({"file length", file.LengthText()});
    headerOut.Flush();
    return kExitFound;
  }
  headerOut.Line({"table", file.TableName()});
  headerOut.Line({"record size", std::to_string(header.recordSize)});
  headerOut.Line({"record count", std::to_string(header.recordCount)});
  headerOut.Line({"file length", file.LengthText()});

  const TableKind* kind = header.HasTerminatedName() ? FindTableKind(file.TableName()) : nullptr;
  if (kind == nullptr) {
    headerOut.Flush();
    EndCommand(kExitError, "the export names the table \"" + file.TableName() +
                               "\", which the installation does not have");
  }
  ScratchFolder scratch;
  DbDefinition definition;
  int32_t tableRecordSize;
  {
    InstallationLock lock(installation);
    InstalledTable table(installation, *kind, scratch);
    definition = table.definition();
    tableRecordSize = table.RecordSize();
  }
  if (tableRecordSize != header.recordSize) {
    headerOut.Line({"table's record size", std::to_string(tableRecordSize)});
  }
  headerOut.Flush();
  if (header.recordSize <= 0) return kExitFound;

  ColumnSet set = MakeColumns(definition, header.recordSize, options.types);
  Output out;
  if (!formatted) out.Write("\n");
  RecordWriter writer(&out, format, set.columns);
  RecordStream records = file.Records(header.recordSize, file.ImportedRecords(header.recordSize));
  while (const uint8_t* record = records.Next()) writer.Write(record, records.number());
  writer.End();
  out.Flush();
  return file.LengthFits() ? kExitOk : kExitFound;
}
