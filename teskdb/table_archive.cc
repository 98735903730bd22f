#include "teskdb/table_archive.h"

#include <cctype>
#include <cstring>

#include "archive/piece_copy.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/stream_io.h"
#include "teskdb/command_end.h"
#include "teskdb/table_name.h"

using namespace teskar;

namespace {

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

TableArchive::TableArchive(const Installation& installation, const TableKind& kind) : kind_(kind) {
  std::string relative = kind.archivePath;  // ".\system\airport.epd"
  if (relative.compare(0, 2, ".\\") == 0) relative.erase(0, 2);
  const std::string base = relative.substr(0, relative.rfind('.'));
  archive_.Mount(installation.Path(relative).c_str());
  // The archive's path is the name it tried last: the .POD form when the .EPD one
  // would not open.
  extended_ = EndsWith(archive_.Path(), ".EPD");
  shownName_ = base + (extended_ ? ".epd" : ".pod");
  filePath_ = installation.Path(base + (extended_ ? ".EPD" : ".POD"));
  if (archive_.IsMounted()) {
    file_ = platform::FileHandle(filePath_, "rb");
    state_ = file_ ? State::kMounted : State::kDamaged;
  } else if (platform::FileSize(filePath_.c_str()) >= 0) {
    state_ = State::kDamaged;
  } else {
    // Neither form is there: the archive is named as the catalogue names it.
    state_ = State::kMissing;
    extended_ = true;
    shownName_ = base + ".epd";
    filePath_ = installation.Path(base + ".EPD");
  }
}

PodEntry TableArchive::Entry(uint32_t index) const {
  PodEntry entry;
  archive_.GetEntry(index, &entry);
  return entry;
}

std::string TableArchive::EntryName(uint32_t index) const {
  char name[64] = {};
  Entry(index).GetName(name);
  return name;
}

int TableArchive::FindEntry(const std::string& name) const {
  // The last one: the import unpacks every entry in turn, so of two entries of one
  // name the later is the file that stays.
  for (uint32_t i = EntryCount(); i > 0; --i) {
    if (SameName(EntryName(i - 1), name)) return static_cast<int>(i - 1);
  }
  return -1;
}

bool TableArchive::ReadAt(int64_t offset, void* into, size_t size) const {
  return platform::ReadFileAt(file_.get(), offset, into, size) == size;
}

bool TableArchive::ReadEntry(uint32_t index, int64_t offset, void* into, size_t size) const {
  PodEntry entry = Entry(index);
  if (offset < 0 || offset + static_cast<int64_t>(size) > entry.Size()) return false;
  return ReadAt(int64_t{entry.Offset()} + offset, into, size);
}

bool TableArchive::CopyEntry(uint32_t index, const std::string& path) const {
  PodEntry entry = Entry(index);
  platform::FileHandle out(path, "wb");
  if (!out) return false;
  platform::MakeUnbuffered(out.get());
  // The archive file is read only by position, as the copy requires.
  CopyBuffers buffers;
  const bool complete = CopyPieces(file_.get(), entry.Offset(), entry.Size(), out.get(), &buffers);
  // A copy stopped at the user's request ends the command as every other does.
  StopIfInterrupted();
  return out.Close() && complete;
}

MountedArchive::MountedArchive(const Installation& installation, const TableKind& kind)
    : TableArchive(installation, kind) {
  if (state() == State::kMissing) {
    EndCommand(kExitError,
               "no archive for table " + ShortName(kind) + ": " + ShownName() + " is missing");
  }
  if (state() == State::kDamaged) {
    EndCommand(kExitError,
               ShownName() + " is damaged (teskdb verify " + ShortName(kind) + " tells how)");
  }
}
