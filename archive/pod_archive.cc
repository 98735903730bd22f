// Mounting, extracting and writing archives. The archives are the installation's
// only copy of its tables. So every count and offset read from an archive is checked
// against the file's size before anything is allocated from it or read at it, and
// every byte written is checked.

#include "archive/pod_archive.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "archive/archive_directory.h"
#include "archive/archive_writer.h"
#include "archive/entry_name.h"
#include "archive/piece_copy.h"
#include "foundation/dlist_iterator.h"
#include "foundation/dstring_list.h"
#include "foundation/safe_point.h"
#include "platform/file_handle.h"
#include "platform/file_probe.h"
#include "platform/files.h"
#include "platform/new_files.h"
#include "platform/stream_io.h"

namespace teskar {

namespace {

constexpr size_t kMaxNameLength = kEpdNameField - 1;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path without its extension: cut at the last '.' unless a separator follows it,
// so ".\system\airport.epd" gives .\system\airport and .\system\airport stays whole.
std::string BaseName(const char* path) {
  std::string base = path != nullptr ? path : "";
  size_t dot = base.rfind('.');
  if (dot != std::string::npos && base.find_first_of("\\/", dot) == std::string::npos) {
    base.resize(dot);
  }
  return base;
}

std::string UpperCased(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// Creates every folder along `name`, shortest first. Failures are left to the open
// that follows: a folder that exists already fails here too.
void MakeFoldersAlong(const char* name) {
  std::string prefix;
  for (const char* c = name; *c != '\0'; ++c) {
    if (IsSeparator(*c) && !prefix.empty()) platform::MakeFolder(prefix.c_str());
    prefix += *c;
  }
}

// True when `name` opens for reading as a file. A folder opens on POSIX systems but
// fails its first read, so it counts as unreadable there, as it does on Windows.
bool CanRead(const char* name) {
  platform::FileHandle file(name, "rb");
  if (!file) return false;
  fgetc(file.get());
  return ferror(file.get()) == 0;
}

// Copies one entry from the archive to its disk file.
bool ExtractEntry(FILE* archive, const PodEntry& entry, CopyBuffers* buffers) {
  const char* name = entry.Name();
  if (!EntryNameStaysBelow(name)) return false;
  // An entry the standard stream offset cannot reach (a long, 32 bits on Windows)
  // is refused, as every stream operation of the library refuses it.
  if (!platform::SeekTo(archive, entry.Offset())) return false;
  platform::FileHandle out(name, "wb");
  if (!out) {
    MakeFoldersAlong(name);
    out = platform::FileHandle(name, "wb");
    if (!out) return false;
  }
  platform::MakeUnbuffered(out.get());
  const bool complete = CopyPieces(archive, entry.Offset(), entry.Size(), out.get(), buffers);
  return out.Close() && complete;
}

// Copies the disk file that entry `index` of `writer` names into it, in pieces read
// with the byte before each. False when the file cannot be opened, reads short or
// holds more bytes than its size told (a file that grew, or one too large for a
// 32-bit size, would be cut short in the archive).
bool CopyFileInto(ArchiveWriter* writer, size_t index) {
  const WrittenEntry& entry = writer->entries()[index];
  platform::FileHandle in(entry.name.c_str(), "rb");
  if (!in) return false;
  platform::MakeUnbuffered(in.get());
  const uint32_t size = entry.size;
  EntryPieces pieces;
  pieces.count = (size_t{size} + kWriterPiece - 1) / kWriterPiece;
  pieces.length = [size](size_t k) {
    return std::min<size_t>(kWriterPiece, size - k * kWriterPiece);
  };
  pieces.fill = [&](size_t k, uint8_t* into, uint8_t* before) {
    const int64_t at = static_cast<int64_t>(k * kWriterPiece);
    const size_t n = pieces.length(k);
    if (k > 0 && platform::ReadFileAt(in.get(), at - 1, before, 1) != 1) return false;
    return platform::ReadFileAt(in.get(), at, into, n) == n;
  };
  if (!writer->WriteEntry(index, pieces)) return false;
  uint8_t more;
  if (platform::ReadFileAt(in.get(), size, &more, 1) != 0) return false;
  int32_t time = 0;
  platform::LastWriteTime(entry.name.c_str(), &time);
  writer->SetTime(index, time);
  return true;
}

}  // namespace

PodArchive::PodArchive() : entries_(nullptr) { Reset(); }

PodArchive::PodArchive(const char* path) : entries_(nullptr) { Mount(path); }

PodArchive::~PodArchive() { Reset(); }

void PodArchive::Reset() {
  path_.clear();
  filePath_.clear();
  memset(description_, 0, sizeof description_);
  entryCount_ = 0;
  reserved_ = 0;
  dataChecksum_ = 0;
  magic_ = EpdMagic;
  flags_ = 0;
  names_.Clear();
  delete[] entries_;
  entries_ = nullptr;
  mountFailure_ = MountFailure();
}

bool PodArchive::Allocate(uint32_t count, size_t nameBytes) {
  // Counts reach here checked against the file or the caller's list; the bound only
  // keeps the sizes from wrapping where size_t is 32 bits.
  if (uint64_t{count} * nameBytes > SIZE_MAX / 2 ||
      uint64_t{count} * sizeof(PodEntry) > SIZE_MAX / 2) {
    return false;
  }
  entries_ = new (std::nothrow) PodEntry[count];
  if (entries_ == nullptr) return false;
  return names_.Reset(static_cast<size_t>(count) * nameBytes);
}

bool IsTemporaryArchiveName(const std::string& name) {
  const std::string upper = UpperCased(name);
  const size_t infix = upper.rfind(kTemporaryInfix);
  const size_t suffix = sizeof kTemporarySuffix - 1;
  if (infix == std::string::npos || infix < 4 || upper.compare(infix - 4, 4, ".EPD") != 0) {
    return false;
  }
  const size_t part = infix + sizeof kTemporaryInfix - 1;
  if (upper.size() != part + platform::kNewNameLength + suffix) return false;
  if (upper.compare(part + platform::kNewNameLength, suffix, kTemporarySuffix) != 0) return false;
  for (size_t i = part; i < part + platform::kNewNameLength; ++i) {
    if (!isalnum(static_cast<unsigned char>(upper[i]))) return false;
  }
  return true;
}

// Fills the archive from the directory as it is read; the first fault stops the
// parse and is kept as the reason.
class PodArchive::DirectoryLoader : public DirectoryReader {
 public:
  explicit DirectoryLoader(PodArchive* archive) : archive_(archive) {}

  bool OnHeader(const DirectoryHeader& header) override {
    archive_->magic_ = header.extended ? header.magic : EpdMagic;
    memcpy(archive_->description_, header.description, header.descriptionLength);
    archive_->reserved_ = header.reserved;
    archive_->dataChecksum_ = header.dataChecksum;
    extended_ = header.extended;
    count_ = header.entryCount;
    if (!archive_->Allocate(count_, extended_ ? kEpdNameField : kPodNameField)) {
      return NoMemory();
    }
    return true;
  }

  bool OnEntry(uint32_t index, const DirectoryEntry& stored) override {
    PodEntry& entry = archive_->entries_[index];
    if (extended_) entry.owner_ = archive_;
    entry.name_ = archive_->names_.Add(stored.name, stored.nameLength);
    if (entry.name_ == nullptr) return NoMemory();
    entry.size_ = stored.size;
    entry.offset_ = stored.offset;
    entry.time_ = stored.time;
    entry.checksum_ = stored.checksum;
    return true;
  }

  bool OnDamage(const MountFailure& failure) override {
    failure_ = failure;
    return false;
  }

  uint32_t count() const { return count_; }
  const MountFailure& failure() const { return failure_; }

 private:
  bool NoMemory() {
    failure_.reason = MountFailure::Reason::kNoMemory;
    return false;
  }

  PodArchive* archive_;
  bool extended_ = false;
  uint32_t count_ = 0;
  MountFailure failure_;
};

void PodArchive::Mount(const char* path) {
  Reset();
  const std::string base = BaseName(path);
  const std::string epd = base + ".EPD";
  std::string tried = epd;
  bool extended = true;
  platform::FileHandle file(tried, "rb");
  if (!file) {
    tried = base + ".POD";
    extended = false;
    file = platform::FileHandle(tried, "rb");
  }
  const std::string upper = UpperCased(tried);
  path_ = upper;
  if (!file) {
    // A file that is there but does not open is unreadable, not missing.
    const bool there =
        platform::FileSize(epd.c_str()) >= 0 || platform::FileSize(tried.c_str()) >= 0;
    mountFailure_.reason =
        there ? MountFailure::Reason::kUnreadable : MountFailure::Reason::kNoSuchFile;
    return;
  }
  filePath_ = tried;
  const int64_t fileSize = platform::FileSize(tried.c_str());
  DirectoryLoader loader(this);
  const bool sound = ReadDirectory(file.get(), fileSize, extended, &loader);
  file.Close();
  if (!sound) {
    MountFailure failure = loader.failure();
    failure.fileSize = fileSize;
    Reset();
    path_ = upper;
    filePath_ = tried;
    mountFailure_ = failure;
    return;
  }
  entryCount_ = loader.count();
  flags_ |= kMounted;
}

bool PodArchive::GetEntry(uint32_t index, PodEntry* entry) const {
  if (entries_ == nullptr || index >= entryCount_ || entry == nullptr) return false;
  *entry = entries_[index];
  return true;
}

uint32_t PodArchive::GetDescription(char* buffer) const {
  size_t length = strlen(description_);
  memcpy(buffer, description_, length + 1);
  return static_cast<uint32_t>(length + 1);
}

bool PodArchive::ExtractAll() {
  if (!IsMounted()) return false;
  // The file as it was found: the upper-cased path could name another file where
  // the folders above it differ only by case.
  platform::FileHandle archive(filePath_.c_str(), "rb");
  if (!archive) return false;
  platform::MakeUnbuffered(archive.get());
  CopyBuffers buffers;
  bool complete = true;
  // An interrupted extraction stops at once; the run deletes what it wrote.
  for (uint32_t i = 0; i < entryCount_ && !InterruptRequested(); ++i) {
    if (!ExtractEntry(archive.get(), entries_[i], &buffers)) complete = false;
  }
  if (InterruptRequested()) complete = false;
  return complete;
}

bool PodArchive::WriteEpd(const char* path, const char* description, DList<DString>* names) {
  Reset();
  if (path == nullptr || path[0] == '\0') return false;
  std::string target = BaseName(path) + ".EPD";
  path_ = target;
  StoreText(description_, kEpdDescriptionField, description);

  if (names != nullptr) {
    DListIterator<DString> upper(names);
    upper.Reset();
    while (!upper.AtEnd()) {
      DString* name = upper.Next(true);
      if (name != nullptr) name->ToUpper();
    }
    DStringTextFilter byText;
    DListFilter* previous = names->SetFilter(&byText);
    names->Sort();
    names->SetFilter(previous);
    DListIterator<DString> walk(names);
    walk.Reset();
    bool unreadable = false;
    while (!walk.AtEnd()) {
      DString* name = walk.Next(true);
      if (name != nullptr && CanRead(name->CStr())) continue;
      // A file that is there but cannot be read is a failure, not an absence:
      // dropping it would leave the new archive without it.
      if (name != nullptr && platform::FileSize(name->CStr()) >= 0) {
        unreadable = true;
        continue;
      }
      names->Remove(name);
      if (!names->BorrowsItems()) delete name;
    }
    if (unreadable) return false;
  }

  uint32_t count = names != nullptr ? names->Count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A longer name has no place in the 64-byte field; cutting it would name another
    // file.
    if (names->At(static_cast<uint16_t>(i + 1))->GetLength() >
        static_cast<int32_t>(kMaxNameLength)) {
      return false;
    }
  }
  if (!Allocate(count, kEpdNameField)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const DString* name = names->At(static_cast<uint16_t>(i + 1));
    entries_[i].owner_ = this;
    entries_[i].name_ = names_.Add(name->CStr(), static_cast<size_t>(name->GetLength()));
    if (entries_[i].name_ == nullptr) return false;
  }
  entryCount_ = count;

  // The sizes are taken now: the directory is laid out before any byte is copied.
  // A file that has gone since its name was read would be an empty entry in place
  // of the file, so it fails the archive instead.
  std::vector<ArchiveWriter::Planned> planned(count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t size = ProbeFileSize(nullptr, entries_[i].name_);
    if (size < 0) return false;
    planned[i] = ArchiveWriter::Planned{entries_[i].name_, static_cast<uint32_t>(size), i};
  }
  // The new archive takes the old one's permissions, or those of the plain-layout
  // archive it is made beside.
  const std::string previous =
      platform::FileSize(target.c_str()) >= 0 ? target : BaseName(path) + ".POD";
  ArchiveWriter writer;
  if (!writer.Begin(target, previous, description_, std::move(planned))) return false;
  for (size_t i = 0; i < writer.entries().size(); ++i) {
    if (!CopyFileInto(&writer, i)) return false;
  }
  if (!writer.Commit()) return false;
  for (const WrittenEntry& written : writer.entries()) {
    PodEntry& entry = entries_[written.tag];
    entry.size_ = written.size;
    entry.offset_ = written.offset;
    entry.time_ = written.time;
    entry.checksum_ = written.checksum;
  }
  dataChecksum_ = writer.dataChecksum();
  return true;
}

}  // namespace teskar
