#include "teskdb/archive_scan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include "archive/archive_directory.h"
#include "archive/checksum.h"
#include "archive/entry_name.h"
#include "archive/pod_format.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "teskdb/command_end.h"

using namespace teskar;

namespace {

// One mebibyte per read keeps memory use level whatever the archive's size, and sets how often a
// scan looks for an interrupt.
constexpr size_t kScanPiece = 1 << 20;

std::string EntryWhere(uint64_t index) { return "entry " + std::to_string(index); }

std::string Hex32(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

// The offset of the first byte after the directory. The count is widened before the multiplication
// so that the product is formed in 64 bits.
uint64_t DirectoryEnd(const TableArchive& archive) {
  return archive.Extended() ? kEpdHeaderSize + uint64_t{archive.EntryCount()} * kEpdEntrySize
                            : kPodHeaderSize + uint64_t{archive.EntryCount()} * kPodEntrySize;
}

// The faults of one parse of the directory (archive/archive_directory.h), as
// findings: every damaged entry, not only the first, which stops the mount.
class DamageFindings : public DirectoryReader {
 public:
  explicit DamageFindings(const std::string& file) : file_(file) {}

  bool OnHeader(const DirectoryHeader&) override { return true; }
  bool OnEntry(uint32_t, const DirectoryEntry&) override {
    StopIfInterrupted();
    return true;
  }
  bool OnDamage(const MountFailure& failure) override {
    StopIfInterrupted();
    const std::string where =
        failure.entry == MountFailure::kNoEntry ? "-" : EntryWhere(failure.entry);
    switch (failure.reason) {
      case MountFailure::Reason::kHeaderTooShort:
        Add(where, "shorter than its " + std::to_string(headerSize_) + "-byte header");
        break;
      case MountFailure::Reason::kDirectoryTooLarge:
        Add(where, "its directory of " + std::to_string(failure.entryCount) +
                       " entries reaches past the end of the file");
        break;
      case MountFailure::Reason::kNameUnterminated:
        Add(where, "its name fills its field without a terminator");
        break;
      case MountFailure::Reason::kEntryPastEnd:
        Add(where, "lies past the end of the file");
        break;
      default:
        Add(where, "cannot be read");
        break;
    }
    return true;
  }

  void SetHeaderSize(size_t size) { headerSize_ = size; }
  Findings& found() { return found_; }

 private:
  void Add(const std::string& where, const std::string& text) {
    found_.push_back({file_, where, text});
  }

  const std::string& file_;
  size_t headerSize_ = 0;
  Findings found_;
};

}  // namespace

Findings DescribeDamage(const TableArchive& archive) {
  const std::string& file = archive.ShownName();
  DamageFindings damage(file);
  platform::FileHandle stream(archive.FilePath(), "rb");
  const int64_t size = platform::FileSize(archive.FilePath().c_str());
  if (!stream || size < 0) {
    damage.found().push_back({file, "-", "cannot be read"});
    return damage.found();
  }
  damage.SetHeaderSize(archive.Extended() ? kEpdHeaderSize : kPodHeaderSize);
  ReadDirectory(stream.get(), size, archive.Extended(), &damage);
  if (damage.found().empty()) damage.found().push_back({file, "-", "cannot be mounted"});
  return damage.found();
}

Findings CheckDirectory(const TableArchive& archive) {
  Findings found;
  const std::string& file = archive.ShownName();
  if (archive.Extended() && archive.archive().Magic() != EpdMagic) {
    found.push_back({file, "-", "does not begin with the bytes \"dtxe\""});
  }
  const uint64_t directoryEnd = DirectoryEnd(archive);
  // emplace keeps the first entry of a name, so if entries 2, 5 and 9 share one, the findings for
  // 5 and 9 both point to 2.
  std::map<std::string, uint32_t> seen;  // upper-cased names, and the entry first named so
  for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
    const std::string name = archive.EntryName(i);
    PodEntry entry = archive.Entry(i);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    auto earlier = seen.emplace(upper, i);
    if (!earlier.second) {
      found.push_back({file, EntryWhere(i),
                       "the name \"" + name + "\" is entry " +
                           std::to_string(earlier.first->second) +
                           "'s too; the import unpacks this one over it"});
    }
    if (!EntryNameStaysBelow(name.c_str())) {
      found.push_back({file, EntryWhere(i),
                       "the name \"" + name +
                           "\" leads outside the installation; the import "
                           "refuses to unpack it"});
    }
    // An empty entry occupies no bytes, so its offset is not held against it.
    if (entry.Size() > 0 && entry.Offset() < directoryEnd) {
      found.push_back({file, EntryWhere(i), "lies inside the archive's header or directory"});
    }
  }
  return found;
}

// Each copy pairs an entry number with the path to unpack it to. The number must be below
// EntryCount(), as it indexes `targets` directly.
ArchiveScan ScanArchive(const TableArchive& archive, const std::vector<EntryCopy>& copies) {
  const uint32_t count = archive.EntryCount();
  const int64_t fileSize = platform::FileSize(archive.FilePath().c_str());
  const uint64_t dataStart = DirectoryEnd(archive);
  const bool extended = archive.Extended();

  // Entries nobody asked for keep a null target. The files are created before any data is read, so
  // an empty entry still gets its empty file.
  std::vector<std::unique_ptr<platform::FileHandle>> targets(count);
  for (const EntryCopy& copy : copies) {
    targets[copy.first] = std::make_unique<platform::FileHandle>(copy.second, "wb");
    if (!*targets[copy.first]) EndCommand(kExitError, "cannot write " + copy.second);
  }

  std::vector<uint32_t> order(count);
  std::vector<PodEntry> entries(count);
  // The data checksum of an extended archive runs from the end of the directory to the end of the
  // file, gaps between entries included, so the pass starts with that range. A plain archive needs
  // only the span of its entries; with none, begin stays above end and the loop does not run.
  uint64_t begin = extended ? dataStart : UINT64_MAX;
  uint64_t end = extended && fileSize > 0 ? static_cast<uint64_t>(fileSize) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    order[i] = i;
    entries[i] = archive.Entry(i);
    begin = std::min<uint64_t>(begin, entries[i].Offset());
    end = std::max<uint64_t>(end, uint64_t{entries[i].Offset()} + entries[i].Size());
  }
  // In offset order, one index is enough to bring in entries as the pass reaches them. Overlapping
  // entries are simply active together.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return entries[a].Offset() < entries[b].Offset(); });

  std::vector<EntryChecksum> sums(count);
  DataChecksum data;
  std::vector<uint32_t> active;
  size_t nextEntry = 0;
  std::vector<uint8_t> piece(kScanPiece);
  for (uint64_t at = begin; at < end;) {
    StopIfInterrupted();
    const size_t length = static_cast<size_t>(std::min<uint64_t>(piece.size(), end - at));
    if (!archive.ReadAt(static_cast<int64_t>(at), piece.data(), length)) {
      EndCommand(kExitError, "cannot read " + archive.ShownName());
    }
    const uint64_t pieceEnd = at + length;
    // An entry with an offset below dataStart pulls the pass back before it; those bytes count for
    // the entry but not for the data checksum.
    if (extended && pieceEnd > dataStart) {
      const uint64_t from = std::max(at, dataStart);
      data.Update(piece.data() + (from - at), static_cast<size_t>(pieceEnd - from));
    }
    while (nextEntry < order.size() && entries[order[nextEntry]].Offset() < pieceEnd) {
      active.push_back(order[nextEntry++]);
    }
    for (size_t k = 0; k < active.size();) {
      const uint32_t i = active[k];
      const uint64_t entryEnd = uint64_t{entries[i].Offset()} + entries[i].Size();
      // Clips the entry to this piece. With begin at 0, an entry from 900000 to 1200000 gets
      // 148576 bytes from the first piece, which ends at 1048576, and 151424 from the second.
      const uint64_t from = std::max<uint64_t>(at, entries[i].Offset());
      const uint64_t to = std::min(pieceEnd, entryEnd);
      if (to > from) {
        const uint8_t* bytes = piece.data() + (from - at);
        const size_t n = static_cast<size_t>(to - from);
        sums[i].Update(bytes, n);
        if (targets[i] && !platform::WriteFile(targets[i]->get(), bytes, n)) {
          EndCommand(kExitError, "cannot write the unpacked " + archive.EntryName(i));
        }
      }
      // A finished entry is replaced by the last active one, and k stays put so that the moved
      // entry gets its turn on this piece.
      if (entryEnd <= pieceEnd) {
        active[k] = active.back();
        active.pop_back();
      } else {
        ++k;
      }
    }
    at = pieceEnd;
  }
  // Buffered bytes may reach the disk only on closing, so a full disk can first show here.
  for (auto& target : targets) {
    if (target && !target->Close()) EndCommand(kExitError, "cannot write an unpacked entry");
  }

  ArchiveScan scan;
  scan.dataChecksum = data.Value();
  for (const EntryChecksum& sum : sums) scan.entryChecksums.push_back(sum.Value());
  return scan;
}

// A plain archive yields no findings here, since only the extended format's stored checksums are
// compared.
Findings ChecksumFindings(const TableArchive& archive, const ArchiveScan& scan) {
  Findings found;
  if (!archive.Extended()) return found;
  const uint32_t stored = archive.archive().DataChecksumValue();
  if (stored != scan.dataChecksum) {
    found.push_back({archive.ShownName(), "-",
                     "the data checksum does not hold (stored " + Hex32(stored) +
                         ", the data gives " + Hex32(scan.dataChecksum) + ")"});
  }
  for (uint32_t i = 0; i < archive.EntryCount(); ++i) {
    const uint32_t entryStored = static_cast<uint32_t>(archive.Entry(i).Checksum());
    if (entryStored != scan.entryChecksums[i]) {
      found.push_back({archive.EntryName(i), EntryWhere(i),
                       "the entry checksum does not hold (stored " + Hex32(entryStored) +
                           ", the bytes give " + Hex32(scan.entryChecksums[i]) + ")"});
    }
  }
  return found;
}
