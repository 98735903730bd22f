// POSIX side of the file layer. The library's paths are Windows paths: the mapping
// here turns them into native ones so that files an archive names in any letter case
// are found where the simulator's platform would find them.

#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fault_injection.h"
#include "platform/path_base.h"

namespace teskar {

namespace platform {
namespace {

std::string WinePrefix() {
  const char* prefix = getenv("WINEPREFIX");
  if (prefix != nullptr && prefix[0] != '\0') return prefix;
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.wine";
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` that matches `name` without regard to case, or `name` itself.
std::string MatchComponent(const std::string& folder, const std::string& name) {
  std::string base = folder.empty() ? "." : folder;
  if (name == "." || name == ".." || Exists(base + "/" + name)) return name;
  std::string found = name;
  if (DIR* dir = opendir(base.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, name.c_str()) == 0) {
        found = entry->d_name;
        break;
      }
    }
    closedir(dir);
  } else if (errno == ENOMEM) {
    // Without memory for the listing no name can be matched; the file would pass
    // for missing.
    throw std::bad_alloc();
  }
  return found;
}

}  // namespace

std::string NativePath(const char* path) {
  std::string in(path != nullptr ? path : "");
  for (char& c : in) {
    if (c == '\\') c = '/';
  }
  std::string out;
  size_t pos = 0;
  if (in.size() >= 2 && in[1] == ':' && isalpha(static_cast<unsigned char>(in[0]))) {
    char drive = static_cast<char>(tolower(static_cast<unsigned char>(in[0])));
    out = WinePrefix() + "/dosdevices/" + drive + ":";
    pos = 2;
  } else if (!in.empty() && in[0] == '/') {
    out = "";
  } else if (!PathBase().empty()) {
    // Taken against the base, whose own spelling is native already.
    out = PathBase();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
  }
  bool absolute = !in.empty() && (in[0] == '/' || pos == 2 || !out.empty());
  bool matching = true;
  bool first = true;
  while (pos <= in.size()) {
    size_t slash = in.find('/', pos);
    if (slash == std::string::npos) slash = in.size();
    std::string name = in.substr(pos, slash - pos);
    pos = slash + 1;
    if (name.empty()) continue;
    if (matching) {
      std::string folder = out.empty() ? (absolute ? "/" : "") : out;
      std::string matched = MatchComponent(folder, name);
      std::string candidate = out.empty() && !absolute ? matched : out + "/" + matched;
      if (!Exists(candidate)) matching = false;  // nothing below a missing folder exists
      name = matched;
    }
    if (out.empty() && !absolute && first) {
      out = name;
    } else {
      out += "/" + name;
    }
    first = false;
  }
  if (out.empty()) out = absolute ? "/" : ".";
  return out;
}

namespace {

// A stream that writes: opened without following a link at its name, and only onto
// a regular file, so that a link, a device or a FIFO planted at a name the program
// writes never receives its bytes. O_NONBLOCK keeps the open of a FIFO from waiting
// for a reader; the stream itself then blocks as usual.
FILE* OpenForWriting(const std::string& native, const char* mode) {
  const bool plus = strchr(mode, '+') != nullptr;
  int flags = plus ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
  if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
  if (mode[0] == 'r') flags = O_RDWR;
  int fd = open(native.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* file = fdopen(fd, mode);
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace

FILE* OpenFile(const char* path, const char* mode) {
  if (InjectFault()) return nullptr;
  if (mode == nullptr || mode[0] == '\0') return nullptr;
  if (mode[0] != 'r' || strchr(mode, '+') != nullptr) {
    return OpenForWriting(NativePath(path), mode);
  }
  FILE* file = fopen(NativePath(path).c_str(), mode);
  // A folder opens for reading here but not on Windows, where a folder is never a
  // file: refuse it the same way, so a folder never passes for an archive or table.
  struct stat st;
  if (file != nullptr && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(file);
    return nullptr;
  }
  return file;
}

size_t ReadFileAt(FILE* file, int64_t offset, void* into, size_t size) {
  if (file == nullptr || offset < 0) return 0;
  const int fd = fileno(file);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, static_cast<char*>(into) + done, size - done,
                              static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool WriteFileAt(FILE* file, int64_t offset, const void* data, size_t size) {
  if (InjectFault()) return false;
  if (file == nullptr || offset < 0) return false;
  const int fd = fileno(file);
  size_t done = 0;
  while (done < size) {
    const ssize_t put = pwrite(fd, static_cast<const char*>(data) + done, size - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool FlushFile(FILE* file) {
  if (InjectFault()) return false;
  if (fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

void StartWriteBack(FILE* file, int64_t offset, int64_t size) {
#if defined(__linux__)
  // Starts the write-back of the range and returns; FlushFile() waits for it.
  sync_file_range(fileno(file), static_cast<off_t>(offset), static_cast<off_t>(size),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
  (void)offset;
  (void)size;
#endif
}

void ReserveFileSpace(FILE* file, int64_t size) {
#if defined(__linux__)
  // The blocks are taken at once instead of one write at a time; a system or file
  // system without the request refuses it, and the writes find room as before.
  if (size > 0) fallocate(fileno(file), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
#else
  (void)file;
  (void)size;
#endif
}

bool RemoveFile(const char* path) {
  if (InjectFault()) return false;
  return remove(NativePath(path).c_str()) == 0;
}

bool MakeFolder(const char* path) {
  if (InjectFault()) return false;
  return mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool ReplaceFile(const char* from, const char* to, bool durable) {
  if (InjectFault()) return false;
  std::string target = NativePath(to);
  if (rename(NativePath(from).c_str(), target.c_str()) != 0) return false;
  if (!durable) return true;
  // Make the rename itself durable: sync the folder that holds the new name.
  std::string folder = target.substr(
      0, target.find_last_of('/') == std::string::npos ? 0 : target.find_last_of('/'));
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return true;
}

int64_t FileSize(const char* path) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileSize(FILE* file) {
  struct stat st;
  if (file == nullptr || fstat(fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool SameFile(const char* a, const char* b) {
  struct stat x, y;
  if (stat(NativePath(a).c_str(), &x) != 0 || stat(NativePath(b).c_str(), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool LastWriteTime(const char* path, int32_t* seconds) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) return false;
  *seconds = static_cast<int32_t>(st.st_mtime);
  return true;
}

bool MayReplace(const char* path) {
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0) return false;
  // access() lets root write anything; a file without any write bit is read-only by
  // the user's choice, whoever runs the import.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  if (access(native.c_str(), W_OK) != 0) return false;
  size_t slash = native.find_last_of('/');
  std::string folder = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : native.substr(0, slash);
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool CanOpenMoreFiles() {
  int fd = dup(2);
  if (fd < 0) return errno != EMFILE && errno != ENFILE;
  close(fd);
  return true;
}

}  // namespace platform

}  // namespace teskar
