// POSIX side of the new files: O_CREAT|O_EXCL|O_NOFOLLOW, so an existing name of any
// kind refuses the creation; mkdtemp for folders, which makes them 0700. The
// unpredictable part comes from the system's random source.

#include "platform/new_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"

namespace teskar {

namespace platform {
namespace {

constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string NewNamePart() {
  unsigned char bytes[kNewNameLength];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the random source the name is still new, only guessable.
    unsigned long seed = static_cast<unsigned long>(time(nullptr)) ^ (getpid() << 8);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(seed = seed * 69069 + 1);
  }
  std::string part;
  for (unsigned char b : bytes) part += kNameLetters[b % (sizeof kNameLetters - 1)];
  return part;
}

}  // namespace

bool MakeNewFolder(const std::string& prefix, std::string* path) {
  path->clear();
  if (InjectFault()) return false;
  const std::string native = NativePath(prefix.c_str());
  std::vector<char> name(native.begin(), native.end());
  name.insert(name.end(), kNewNameLength, 'X');
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return false;
  *path = prefix + std::string(name.data() + native.size());
  return true;
}

FILE* CreateNewFile(const std::string& prefix, const char* suffix, std::string* path) {
  path->clear();
  if (InjectFault()) return nullptr;
  const std::string native = NativePath(prefix.c_str());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string part = NewNamePart() + (suffix != nullptr ? suffix : "");
    int fd =
        open((native + part).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* file = fdopen(fd, "wb+");
    if (file == nullptr) {
      close(fd);
      unlink((native + part).c_str());
      return nullptr;
    }
    *path = prefix + part;
    return file;
  }
  return nullptr;
}

bool GivePermissionsOf(FILE* file, const char* from) {
  struct stat st;
  if (file == nullptr || stat(NativePath(from).c_str(), &st) != 0) return false;
  const int fd = fileno(file);
  // Owner first: changing the owner may clear set-ID bits, which the mode restores.
  // A process that may not give the file away keeps the group at least, or else the
  // file stays its own; neither is a failure.
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    int groupOnly = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)groupOnly;
  }
  return fchmod(fd, st.st_mode & 07777) == 0;
}

bool GiveDefaultPermissions(FILE* file) {
  if (file == nullptr) return false;
  // umask can only be read by setting it; it is put back at once.
  const mode_t mask = umask(022);
  umask(mask);
  return fchmod(fileno(file), 0666 & ~mask) == 0;
}

NameKind WhatIsNamed(const char* path) {
  struct stat st;
  if (lstat(NativePath(path).c_str(), &st) != 0) return NameKind::kNothing;
  return S_ISREG(st.st_mode) ? NameKind::kRegularFile : NameKind::kOther;
}

bool StillNamed(FILE* file, const char* path) {
  struct stat open, named;
  if (file == nullptr || fstat(fileno(file), &open) != 0) return false;
  if (lstat(NativePath(path).c_str(), &named) != 0) return false;
  return S_ISREG(named.st_mode) && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool RemoveRegularFile(const char* path) {
  if (InjectFault()) return false;
  const std::string native = NativePath(path);
  struct stat st;
  if (lstat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return unlink(native.c_str()) == 0;
}

bool IsFolderItself(const char* path) {
  struct stat st;
  return lstat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform

}  // namespace teskar
