// The checks of an output's target, the temporary file beside it, and its rename
// into place.

#include "teskdb/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "navdb/table_kind.h"
#include "platform/files.h"
#include "platform/install_lock.h"
#include "platform/new_files.h"
#include "platform/stream_io.h"
#include "teskdb/command_end.h"

using namespace teskar;

namespace {

// The temporary file's name: the target's, letters and digits, and this ending.
constexpr char kTemporarySuffix[] = ".tmp~";

// True when `target` is one of the files the installation needs, as the file system
// sees them: any spelling, any letter case, through any link.
bool IsInstallationFile(const std::string& target, const Installation& installation) {
  if (platform::SameFile(target.c_str(), installation.Path(platform::kInstallLockName).c_str())) {
    return true;
  }
  for (const TableKind& kind : kTableKinds) {
    std::string base = kind.archivePath;
    base.resize(base.rfind('.'));
    for (const char* extension : {".EPD", ".POD"}) {
      if (platform::SameFile(target.c_str(), installation.Path(base + extension).c_str())) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

OutputFile::OutputFile(const std::string& target, const std::string& shown,
                       const Installation& installation)
    : target_(target), shown_(shown) {
  if (platform::WhatIsNamed(target.c_str()) == platform::NameKind::kOther) {
    EndCommand(kExitError, shown + " is not a regular file; nothing is written");
  }
  if (IsInstallationFile(target, installation)) {
    EndCommand(kExitError, shown + " is a file of the installation; nothing is written");
  }
  file_ =
      platform::FileHandle(platform::CreateNewFile(target + "-", kTemporarySuffix, &temporary_));
  if (!file_) Fail();
}

OutputFile::~OutputFile() {
  if (!committed_ && !temporary_.empty()) {
    file_.Close();
    platform::RemoveFile(temporary_.c_str());
  }
}

void OutputFile::Fail() const {
  // Called right after the call that failed, so errno still tells why.
  const int error = errno;
  EndCommand(kExitError,
             "cannot write " + shown_ + (error != 0 ? ": " + std::string(strerror(error)) : ""));
}

void OutputFile::Write(const void* bytes, size_t size) {
  if (!platform::WriteFile(file_.get(), bytes, size)) Fail();
}

void OutputFile::WriteAt(int64_t offset, const void* bytes, size_t size) {
  if (!platform::SeekTo(file_.get(), offset)) Fail();
  Write(bytes, size);
  if (fseek(file_.get(), 0, SEEK_END) != 0) Fail();
}

void OutputFile::Commit() {
  // The replaced file's mode stays; a new output gets the mode any new file gets.
  // Both are set through the open file, and only the file written here is renamed.
  const platform::NameKind replaced = platform::WhatIsNamed(target_.c_str());
  if (replaced == platform::NameKind::kOther) Fail();
  const bool permitted = replaced == platform::NameKind::kRegularFile
                             ? platform::GivePermissionsOf(file_.get(), target_.c_str())
                             : platform::GiveDefaultPermissions(file_.get());
  if (!permitted || !platform::FlushFile(file_.get()) ||
      !platform::StillNamed(file_.get(), temporary_.c_str()) || !file_.Close() ||
      !platform::ReplaceFile(temporary_.c_str(), target_.c_str())) {
    Fail();
  }
  committed_ = true;
}
