// The --wrap side of the write guard (file_guard.h). The link maps each wrapped call
// of every object in the target (library, harness) to __wrap_NAME, which checks the
// target path and then makes the real call through __real_NAME. The checks look
// only at calls that could change something. These are a write-mode open of a path
// that is not a folder, a folder creation where nothing exists yet, a removal of
// something that exists, and a rename from or to a path outside.

#include "fuzz/harness/file_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness/sandbox.h"

namespace fuzz {
namespace {

bool armed = false;
std::vector<std::string> allowed;

bool Allowed(const char* path) {
  if (path == nullptr) return false;
  char real[PATH_MAX];
  std::string p(path);
  std::string folder =
      p.substr(0, p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/'));
  if (realpath(folder.empty() ? "." : folder.c_str(), real) == nullptr) return false;
  std::string resolved = std::string(real) + "/";
  for (const std::string& a : allowed) {
    if (resolved.compare(0, a.size(), a) == 0) return true;
  }
  return false;
}

bool Exists(const char* path) {
  struct stat st;
  return path != nullptr && lstat(path, &st) == 0;
}

bool IsFolder(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool WritingMode(const char* mode) {
  return mode != nullptr && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

bool WritingFlags(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

void Refuse(const char* call, const char* path) {
  std::string text = std::string(call) +
                     " outside the installation: " + (path != nullptr ? path : "(null)") +
                     " (installation " + InstallationPath() + ")";
  Fail(text);
}

void CheckWrite(const char* call, const char* path) {
  if (armed && !IsFolder(path) && !InsideInstallation(path) && !Allowed(path)) Refuse(call, path);
}

// An update-only open ("r+") changes nothing unless the file is there.
void CheckOpen(const char* call, const char* path, const char* mode) {
  if (!WritingMode(mode)) return;
  if (strchr(mode, 'w') == nullptr && strchr(mode, 'a') == nullptr && !Exists(path)) return;
  CheckWrite(call, path);
}

void CheckOpenFlags(const char* call, const char* path, int flags) {
  if (!WritingFlags(flags)) return;
  if ((flags & O_CREAT) == 0 && !Exists(path)) return;
  CheckWrite(call, path);
}

void CheckCreateFolder(const char* call, const char* path) {
  if (armed && !Exists(path) && !InsideInstallation(path)) Refuse(call, path);
}

void CheckRemove(const char* call, const char* path) {
  if (armed && Exists(path) && !InsideInstallation(path)) Refuse(call, path);
}

}  // namespace

void GuardArm() { armed = true; }
void GuardAllowBelow(const char* folder) {
  char real[PATH_MAX];
  if (folder != nullptr && realpath(folder, real) != nullptr)
    allowed.push_back(std::string(real) + "/");
}
void GuardDisarm() { armed = false; }
bool GuardArmed() { return armed; }

}  // namespace fuzz

extern "C" {

FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fopen64(const char* path, const char* mode);
FILE* __real_freopen(const char* path, const char* mode, FILE* stream);
int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
int __real_openat(int dirfd, const char* path, int flags, ...);
int __real_creat(const char* path, mode_t mode);
int __real_mkdir(const char* path, mode_t mode);
int __real_rename(const char* from, const char* to);
int __real_remove(const char* path);
int __real_unlink(const char* path);
int __real_rmdir(const char* path);
int __real_truncate(const char* path, off_t length);

FILE* __wrap_fopen(const char* path, const char* mode) {
  fuzz::CheckOpen("fopen", path, mode);
  return __real_fopen(path, mode);
}

FILE* __wrap_fopen64(const char* path, const char* mode) {
  fuzz::CheckOpen("fopen64", path, mode);
  return __real_fopen64(path, mode);
}

FILE* __wrap_freopen(const char* path, const char* mode, FILE* stream) {
  fuzz::CheckOpen("freopen", path, mode);
  return __real_freopen(path, mode, stream);
}

static mode_t CreationMode(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = CreationMode(flags, args);
  va_end(args);
  fuzz::CheckOpenFlags("open", path, flags);
  return __real_open(path, flags, mode);
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = CreationMode(flags, args);
  va_end(args);
  fuzz::CheckOpenFlags("open64", path, flags);
  return __real_open64(path, flags, mode);
}

int __wrap_openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = CreationMode(flags, args);
  va_end(args);
  // The library names every file by path; a folder-relative open with a writing flag
  // is checked like a plain one when its path is absolute or taken from here.
  if (dirfd == AT_FDCWD || (path != nullptr && path[0] == '/')) {
    fuzz::CheckOpenFlags("openat", path, flags);
  } else if (fuzz::WritingFlags(flags) && fuzz::GuardArmed()) {
    fuzz::Fail("openat relative to a folder handle while the guard is armed");
  }
  return __real_openat(dirfd, path, flags, mode);
}

int __wrap_creat(const char* path, mode_t mode) {
  fuzz::CheckWrite("creat", path);
  return __real_creat(path, mode);
}

int __wrap_mkdir(const char* path, mode_t mode) {
  fuzz::CheckCreateFolder("mkdir", path);
  return __real_mkdir(path, mode);
}

int __wrap_rename(const char* from, const char* to) {
  fuzz::CheckRemove("rename (from)", from);
  fuzz::CheckWrite("rename (to)", to);
  return __real_rename(from, to);
}

int __wrap_remove(const char* path) {
  fuzz::CheckRemove("remove", path);
  return __real_remove(path);
}

int __wrap_unlink(const char* path) {
  fuzz::CheckRemove("unlink", path);
  return __real_unlink(path);
}

int __wrap_rmdir(const char* path) {
  fuzz::CheckRemove("rmdir", path);
  return __real_rmdir(path);
}

int __wrap_truncate(const char* path, off_t length) {
  fuzz::CheckWrite("truncate", path);
  return __real_truncate(path, length);
}

}  // extern "C"
