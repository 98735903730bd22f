// fields TABLE: the table's definition as the import reads it, one line per declared
// field: the column name (the tag, or TAG@OFFSET for a tag's later fields), offset,
// width, type letter and description.

#include <cstring>
#include <string>

#include "teskdb/columns.h"
#include "teskdb/command_end.h"
#include "teskdb/commands.h"
#include "teskdb/installation.h"
#include "teskdb/installation_lock.h"
#include "teskdb/installed_table.h"
#include "teskdb/json_object.h"
#include "teskdb/output.h"
#include "teskdb/scratch_folder.h"
#include "teskdb/shown_text.h"
#include "teskdb/table_name.h"
#include "teskdb/windows1252.h"

using namespace teskar;

// Prints a table's stored definition as lines of columns or, with the json format, as an array of
// objects. The format is checked before the installation is located. The definition is read into a
// local while the lock and the mounted archive are held, and both are released before printing
// starts. One pass over the slots then writes the fields, with type and description turned into
// UTF-8.
int Fields(const CommandOptions& options, const std::string& tableName) {
  const TableKind& kind = TableKindNamed(tableName);
  const bool json = options.format == "json";
  if (!json && !options.format.empty())
    EndCommand(kExitError, "--format " + ShownText(options.format) + ": give json");
  Installation installation = Installation::Locate(options.install);
  ScratchFolder scratch;
  DbDefinition definition;
  {
    InstallationLock lock(installation);
    MountedArchive archive(installation, kind);
    if (!ReadArchivedDefinition(archive, &definition)) {
      EndCommand(kExitError,
                 archive.ShownName() + " holds no definition " + DefinitionEntryName(kind));
    }
  }
  Output out;
  if (json) out.Write("[");
  if (!json) out.Line({"tag", "offset", "width", "type", "description"});
  for (int slot = 0; slot < definition.count; ++slot) {
    const DbField& field = definition.fields[slot];
    std::string type;
    // A zero type byte gives an empty type rather than a text holding a zero character.
    if (field.type != '\0') {
      const uint8_t letter = static_cast<uint8_t>(field.type);
      AppendUtf8FromWindows1252(&letter, 1, &type);
    }
    std::string description;
    // The length is bounded by the array, so a description that fills it needs no terminator.
    AppendUtf8FromWindows1252(reinterpret_cast<const uint8_t*>(field.description),
                              strnlen(field.description, sizeof field.description), &description);
    if (json) {
      JsonObject object;
      object.Text("tag", FieldName(definition, slot))
          .Number("offset", field.offset)
          .Number("width", field.width)
          .Text("type", type)
          .Text("description", description);
      // The separator goes before an object, so none trails the last one; a definition without
      // fields comes out as "[]".
      out.Write((slot > 0 ? ",\n" : "\n") + object.str());
      continue;
    }
    out.Line({FieldName(definition, slot), std::to_string(field.offset),
              std::to_string(field.width), type, description});
  }
  if (json) out.Write(definition.count > 0 ? "\n]\n" : "]\n");
  out.Flush();
  return kExitOk;
}
