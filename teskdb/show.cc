// show FILE.dex [--format csv|json|jsonl] [filters]: an export's header (the table it names, its
// record size and count, and how the count compares with the file's length) and its
// records, decoded with the definition of that table in the installation. Without
// --format the header comes first, then an empty line and the records as a table;
// with it, standard output holds the records exactly as dump writes them (so that it
// feeds make-dex) and the header goes to standard error.
//
// The records shown are those an import takes: as many as the header counts, as far
// as the file holds them. The export's own record size lays them out; a field that
// does not fit it is left out. The filters of record_filter.h choose records and
// columns; an export need not be in key order, so they look at every record.
//
// "-" reads the export from standard input. It is first copied into the scratch
// folder, so that its length is known before its header is told.

#include <cstdio>
#include <optional>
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
#include "teskdb/record_filter.h"
#include "teskdb/record_writer.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/standard_input.h"
#include "teskdb/table_name.h"

using namespace teskar;

int Show(const CommandOptions& options, const std::string& fileName) {
  const bool formatted = !options.format.empty();
  const RecordFormat format = formatted ? RecordFormatNamed(options.format) : RecordFormat::kTable;
  const CsvStyle csv = CsvStyleNamed(options.noHeader, options.lineEnds);
  Installation installation = Installation::Locate(options.install);
  const bool fromInput = fileName == "-";
  const std::string path = fromInput ? "" : FromStartFolder(fileName);
  std::optional<ScratchFolder> scratch;
  std::string readPath = path;
  if (fromInput) {
    scratch.emplace();
    readPath = scratch->path() + "\\standard-input.dex";
    KeepStandardInput(readPath);
  }
  ExportFile file(readPath, fileName);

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
    EndCommand(kExitError, "the export names the table \"" + ShownText(file.TableName()) +
                               "\", which the installation does not have");
  }
  if (!scratch) scratch.emplace();
  DbDefinition definition;
  int32_t tableRecordSize;
  {
    InstallationLock lock(installation);
    InstalledTable table(installation, *kind, *scratch);
    definition = table.definition();
    tableRecordSize = table.RecordSize();
  }
  if (tableRecordSize != header.recordSize) {
    headerOut.Line({"table's record size", std::to_string(tableRecordSize)});
  }
  headerOut.Flush();
  if (header.recordSize <= 0) return kExitFound;

  ColumnSet set = MakeColumns(definition, header.recordSize, options.types);
  RecordFilter filter(options.choice, set, header.recordSize);
  Output out;
  if (!formatted) out.Write("\n");
  RecordWriter writer(&out, format, filter.columns(), csv);
  RecordStream records = file.Records(header.recordSize, file.ImportedRecords(header.recordSize));
  int64_t written = 0;
  while (filter.limit() < 0 || written < filter.limit()) {
    const uint8_t* record = records.Next();
    if (record == nullptr) break;
    if (!filter.Matches(record)) continue;
    writer.Write(record, records.number());
    ++written;
  }
  writer.End();
  out.Flush();
  return file.LengthFits() ? kExitOk : kExitFound;
}
