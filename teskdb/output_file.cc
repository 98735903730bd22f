// The temporary file beside a target, and its rename into place.

#include "teskdb/output_file.h"

#include <cstdio>

#include "platform/files.h"
#include "teskdb/command_end.h"

OutputFile::OutputFile(const std::string& target, const std::string& shown)
    : target_(target), temporary_(target + ".tmp~"), shown_(shown), file_(temporary_, "wb") {
  if (!file_) Fail();
}

OutputFile::~OutputFile() {
  if (!committed_) {
    file_.Close();
    platform::RemoveFile(temporary_.c_str());
  }
}

void OutputFile::Fail() const { EndCommand(kExitError, "cannot write " + shown_); }

void OutputFile::Write(const void* bytes, size_t size) {
  if (!platform::WriteFile(file_.get(), bytes, size)) Fail();
}

void OutputFile::WriteAt(int64_t offset, const void* bytes, size_t size) {
  if (fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0) Fail();
  Write(bytes, size);
  if (fseek(file_.get(), 0, SEEK_END) != 0) Fail();
}

void OutputFile::Commit() {
  if (!platform::FlushFile(file_.get()) || !file_.Close() ||
      !platform::ReplaceFile(temporary_.c_str(), target_.c_str())) {
    Fail();
  }
  committed_ = true;
}
