/*
 * Loads a table in dependent steps: the definition is unpacked and parsed, then the data file's
 * header is checked, and only then is the position of the first record fixed. Later reads use no
 * index; they compute a record's place from that position and the fixed record size.
 */
#include "teskdb/installed_table.h"

#include "archive/pod_open.h"
#include "navdb/db_table.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "teskdb/command_end.h"
#include "teskdb/table_name.h"

using namespace teskar;

bool ReadArchivedDefinition(const TableArchive& archive, DbDefinition* definition) {
  *definition = DbDefinition();
  // This name serves both as the archive entry to find and as the path to unpack it to.
  const std::string name = DefinitionEntryName(archive.kind());
  int entry = archive.FindEntry(name);
  if (entry < 0) return false;
  // Comes before the copy because the unpacked file is opened from this folder below.
  platform::MakeFolder("database");
  if (!archive.CopyEntry(static_cast<uint32_t>(entry), name)) return false;
  // As DbTable opens it: in text mode, through the engine's own open.
  const std::string file = name.substr(name.rfind('\\') + 1);
  platform::FileHandle stream(PodOpen("database", file.c_str(), "rt"));
  if (!stream) return false;
  ReadDefinition(stream.get(), definition);
  return true;
}

InstalledTable::InstalledTable(const Installation& installation, const TableKind& kind,
                               const ScratchFolder&)
    : archive_(installation, kind) {
  const std::string shown = archive_.ShownName();
  if (!ReadArchivedDefinition(archive_, &definition_)) {
    EndCommand(kExitError, shown + " holds no definition " + DefinitionEntryName(kind));
  }
  // Kept signed until checked, since a negative result means there is no such entry.
  int data = archive_.FindEntry(DataEntryName(kind));
  if (data < 0) EndCommand(kExitError, shown + " holds no data file " + DataEntryName(kind));
  PodEntry entry = archive_.Entry(static_cast<uint32_t>(data));
  uint8_t bytes[kDbFileHeaderSize];
  // The header is decoded only after a successful read, and must fit the entry's size before its
  // count and record size are used for offsets.
  if (!archive_.ReadEntry(static_cast<uint32_t>(data), 0, bytes, sizeof bytes) ||
      !DbFileHeader::Decode(bytes).FitsFile(entry.Size())) {
    EndCommand(kExitError, "the data file " + DataEntryName(kind) + " in " + shown +
                               " is damaged (teskdb verify " + ShortName(kind) + " tells how)");
  }
  header_ = DbFileHeader::Decode(bytes);
  // Widened before the addition, so the sum is formed in 64 bits.
  dataOffset_ = int64_t{entry.Offset()} + kDbFileHeaderSize;
}

// The stream gets the records left from first on: with 10 records and first = 4, it starts 4
// record sizes in and covers 6.
RecordStream InstalledTable::Records(int64_t first) const {
  return RecordStream(archive_.stream(), dataOffset_ + first * header_.itemSize,
                      header_.count - first, header_.itemSize);
}

// REQUIRES: index is from 0 to RecordCount() - 1, as the offset is computed without a check. With
// dataOffset_ 5000 and 40-byte records, record 3 starts at 5120.
void InstalledTable::ReadRecord(int64_t index, uint8_t* bytes) const {
  if (!archive_.ReadAt(dataOffset_ + index * header_.itemSize, bytes,
                       static_cast<size_t>(header_.itemSize))) {
    EndCommand(kExitError, "cannot read the records");
  }
}
