// The directory is read front to back, one entry record at a time, so memory does not
// grow with the archive; a count is checked against the file before any entry is read.

#include "archive/archive_directory.h"

#include "archive/pod_format.h"
#include "platform/stream_io.h"

namespace teskar {

namespace {

// Items of one byte make fread return a byte count, so a short read shows as a mismatch; end of
// file and a read error look the same here.
bool ReadExactly(FILE* file, void* buffer, size_t size) {
  return fread(buffer, 1, size, file) == size;
}

// Decodes one directory record of either layout, its name copied to `name` (which
// holds kEpdNameField bytes); `*terminated` is false for a name without its terminator.
void DecodeEntry(const uint8_t* record, bool extended, DirectoryEntry* entry, char* name,
                 bool* terminated) {
  if (extended) {
    EpdFileEntry stored;
    DecodeEpdFileEntry(record, &stored);
    entry->nameLength = FieldTextLength(stored.name, kEpdNameField);
    *terminated = entry->nameLength < kEpdNameField;
    for (size_t k = 0; k < kEpdNameField; ++k) name[k] = stored.name[k];
    entry->size = stored.size;
    entry->offset = stored.offset;
    entry->time = stored.time;
    entry->checksum = stored.checksum;
  } else {
    PodFileEntry stored;
    DecodePodFileEntry(record, &stored);
    entry->nameLength = FieldTextLength(stored.name, kPodNameField);
    *terminated = entry->nameLength < kPodNameField;
    // Only the first kPodNameField bytes of `name` are set in this layout; the rest stay
    // uninitialised, so readers must stop at nameLength.
    for (size_t k = 0; k < kPodNameField; ++k) name[k] = stored.name[k];
    entry->size = stored.size;
    entry->offset = stored.offset;
  }
  // Points at the caller's buffer, not at `stored`, which is gone once this function returns.
  entry->name = name;
}

}  // namespace

bool ReadDirectory(FILE* file, int64_t fileSize, bool extended, DirectoryReader* reader) {
  MountFailure failure;
  failure.fileSize = fileSize;
  if (fileSize < 0 || !platform::SeekTo(file, 0)) {
    failure.reason = MountFailure::Reason::kUnreadable;
    reader->OnDamage(failure);
    return false;
  }
  const size_t headerSize = extended ? kEpdHeaderSize : kPodHeaderSize;
  const size_t entrySize = extended ? kEpdEntrySize : kPodEntrySize;
  // One buffer serves both layouts, so kEpdHeaderSize must be no smaller than kPodHeaderSize.
  uint8_t bytes[kEpdHeaderSize];
  if (fileSize < static_cast<int64_t>(headerSize) || !ReadExactly(file, bytes, headerSize)) {
    failure.reason = MountFailure::Reason::kHeaderTooShort;
    reader->OnDamage(failure);
    return false;
  }

  DirectoryHeader header;
  header.extended = extended;
  // Both stay in scope past the branches because header.description points into one of them while
  // OnHeader runs.
  EpdFileHeader epd;
  PodFileHeader pod;
  if (extended) {
    DecodeEpdFileHeader(bytes, &epd);
    header.magic = epd.magic;
    header.description = epd.description;
    header.descriptionLength = FieldTextLength(epd.description, kEpdDescriptionField);
    // A description that fills its field without a terminator is cut by one character, which keeps
    // the length within 255.
    if (header.descriptionLength > kEpdDescriptionField - 1) {
      header.descriptionLength = kEpdDescriptionField - 1;
    }
    header.entryCount = epd.entryCount;
    header.reserved = epd.reserved;
    header.dataChecksum = epd.dataChecksum;
  } else {
    DecodePodFileHeader(bytes, &pod);
    // Up to 80 characters, whether or not they end in a terminator.
    header.description = pod.description;
    header.descriptionLength = FieldTextLength(pod.description, kPodDescriptionField);
    header.entryCount = pod.entryCount;
  }
  failure.entryCount = header.entryCount;
  // The product is taken in 64 bits, since a huge count could wrap in 32 and pass. A directory
  // that ends exactly at the end of the file is accepted.
  if (headerSize + uint64_t{header.entryCount} * entrySize > static_cast<uint64_t>(fileSize)) {
    failure.reason = MountFailure::Reason::kDirectoryTooLarge;
    reader->OnDamage(failure);
    return false;
  }
  if (!reader->OnHeader(header)) return false;

  bool sound = true;
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    uint8_t record[kEpdEntrySize];
    // From here on a failure names an entry; until now it kept kNoEntry, which marks a fault of
    // the whole archive.
    failure.entry = i;
    if (!ReadExactly(file, record, entrySize)) {
      failure.reason = MountFailure::Reason::kUnreadable;
      reader->OnDamage(failure);
      return false;
    }
    DirectoryEntry entry;
    char name[kEpdNameField];
    bool terminated = true;
    DecodeEntry(record, extended, &entry, name, &terminated);
    failure.offset = entry.offset;
    failure.size = entry.size;
    bool damaged = false;
    if (!terminated) {
      damaged = true;
      failure.reason = MountFailure::Reason::kNameUnterminated;
      if (!reader->OnDamage(failure)) return false;
    }
    // Summed in 64 bits: offset 4294967295 with size 2 would wrap to 1 in 32 bits and pass. In a
    // 100-byte file, offset 90 with size 10 fits and size 11 does not.
    if (uint64_t{entry.offset} + entry.size > static_cast<uint64_t>(fileSize)) {
      damaged = true;
      failure.reason = MountFailure::Reason::kEntryPastEnd;
      if (!reader->OnDamage(failure)) return false;
    }
    // A damaged entry is withheld from OnEntry but the loop goes on, so indices can skip: with
    // entry 1 of three damaged, OnEntry sees 0 and 2, and the result is still false.
    if (damaged) {
      sound = false;
    } else if (!reader->OnEntry(i, entry)) {
      return false;
    }
  }
  return sound;
}

}  // namespace teskar
