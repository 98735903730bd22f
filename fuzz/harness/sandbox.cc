// The fuzz targets' temporary installation. See sandbox.h.

#include "fuzz/harness/sandbox.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "fuzz/harness/file_guard.h"

namespace fuzz {
namespace {

// Builds one private folder tree per process and provides file operations below it for the fuzz
// targets. The paths sit in a single Layout that EnterSandbox fills once, so it has to run before
// anything that reads or writes the installation. ResetSandbox enters the folder, scans the root
// for strays and then empties the installation, ready for PutFile to fill it and for GetFile and
// ListFiles to read it back. InsideInstallation gives the verdict on a path for the write guard,
// and Fail ends the process when a rule is broken.
struct Layout {
  std::string root;          // /tmp/teskar-fuzz-XXXXXX
  std::string installation;  // root/a/b/c/zelvane
  bool made = false;
};

Layout& TheLayout() {
  static Layout layout;
  return layout;
}

// The folders the root holds and nothing else: the climb to the installation, an
// empty home and a Wine prefix whose drives are plain folders of the root.
const char* const kRootFolders[] = {
    "a",
    "a/b",
    "a/b/c",
    "home",
    "wine",
    "wine/dosdevices",
    "wine/dosdevices/c:",
    "wine/dosdevices/z:",
};

// An existing folder is a failure as well, so kRootFolders must name each parent before its
// children.
void MakeFolderOrFail(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) Fail("cannot create sandbox folder " + path);
}

// Removes everything below `folder` (not the folder itself).
void EmptyFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      names.push_back(entry->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    struct stat st;
    // lstat sees a symbolic link itself, so a link to a folder is unlinked below and its target's
    // contents stay untouched.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      chmod(path.c_str(), 0777);
      EmptyFolder(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
}

// Calls `visit` with each entry below `folder` as a path relative to `base`.
void Walk(const std::string& base, const std::string& relative,
          const std::function<bool(const std::string&, bool)>& visit) {
  std::string folder = relative.empty() ? base : base + "/" + relative;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      names.push_back(entry->d_name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    if (lstat((base + "/" + path).c_str(), &st) != 0) continue;
    bool folderEntry = S_ISDIR(st.st_mode);
    // The visitor's result matters only for folders: false keeps the walk from descending.
    if (visit(path, folderEntry) && folderEntry) Walk(base, path, visit);
  }
}

void RemoveRootAtExit() {
  Layout& l = TheLayout();
  if (!l.made || l.root.rfind("/tmp/teskar-fuzz-", 0) != 0) return;
  // The root's own folders lie outside the installation, so an armed guard would abort on their
  // removal.
  GuardDisarm();
  EmptyFolder(l.root);
  rmdir(l.root.c_str());
}

void MakeLayout() {
  Layout& l = TheLayout();
  char pattern[] = "/tmp/teskar-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("cannot create the sandbox root");
  char real[PATH_MAX];
  // InsideInstallation compares realpath results with this path as text, so it must be free of
  // symbolic links itself.
  if (realpath(pattern, real) == nullptr) Fail("cannot resolve the sandbox root");
  l.root = real;
  for (const char* folder : kRootFolders) MakeFolderOrFail(l.root + "/" + folder);
  l.installation = l.root + "/a/b/c/zelvane";
  MakeFolderOrFail(l.installation);
  setenv("HOME", (l.root + "/home").c_str(), 1);
  setenv("WINEPREFIX", (l.root + "/wine").c_str(), 1);
  l.made = true;
  atexit(RemoveRootAtExit);
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void Fail(const std::string& what) {
  // abort runs no atexit handlers, so RemoveRootAtExit is skipped and the root stays on disk.
  GuardDisarm();
  fprintf(stderr, "\n*** sandbox: %s\n", what.c_str());
  fflush(stderr);
  abort();
}

void EnterSandbox() {
  if (!TheLayout().made) MakeLayout();
  if (chdir(TheLayout().installation.c_str()) != 0) Fail("cannot enter the installation");
}

const std::string& InstallationPath() { return TheLayout().installation; }

bool InsideInstallation(const char* path) {
  if (path == nullptr) return true;
  std::string p(path);
  if (p.empty()) return true;
  if (p[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    p = std::string(cwd) + "/" + p;
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string base = p.substr(p.find_last_of('/') + 1);
  char real[PATH_MAX];
  std::string resolved;
  struct stat st;
  // A final link, "." or ".." must be resolved whole. Otherwise only the parent is resolved, so a
  // file yet to be created can be judged: "../x" from the installation becomes root/a/b/c/x, which
  // is outside.
  if (base == "." || base == ".." || (lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
    if (realpath(p.c_str(), real) == nullptr) return true;  // nothing there to change
    resolved = real;
  } else {
    // The file itself may not exist yet; its folder must, or the call fails anyway.
    if (realpath(Parent(p).c_str(), real) == nullptr) return true;
    resolved = std::string(real) + "/" + base;
  }
  const std::string& inst = TheLayout().installation;
  // The slash test keeps out a sibling such as zelvane2/x, which shares the prefix. The
  // installation folder itself fails the size test and counts as outside.
  return resolved.size() > inst.size() && resolved.compare(0, inst.size(), inst) == 0 &&
         resolved[inst.size()] == '/';
}

void ResetSandbox() {
  EnterSandbox();
  CheckNothingOutside();
  // The guard stays disarmed on return; the caller arms it again for the code under test.
  GuardDisarm();
  EmptyFolder(TheLayout().installation);
}

void CheckNothingOutside() {
  const Layout& l = TheLayout();
  std::vector<std::string> expected(std::begin(kRootFolders), std::end(kRootFolders));
  expected.push_back("a/b/c/zelvane");
  std::vector<std::string> found;
  Walk(l.root, "", [&](const std::string& path, bool) {
    found.push_back(path);
    // Stops the walk at the installation, whose contents are free to vary.
    return path != "a/b/c/zelvane";
  });
  std::sort(expected.begin(), expected.end());
  for (const std::string& path : found) {
    if (!std::binary_search(expected.begin(), expected.end(), path)) {
      Fail("a file appeared outside the installation: " + l.root + "/" + path);
    }
  }
  // Each found path is expected and occurs once, so a smaller count means a missing folder:
  // without "home", 8 are found instead of 9.
  if (found.size() != expected.size()) Fail("a folder of the sandbox root disappeared");
}

void PutFile(const std::string& relative, const uint8_t* data, size_t size) {
  bool armed = GuardArmed();
  GuardDisarm();
  std::string path = TheLayout().installation + "/" + relative;
  for (size_t i = TheLayout().installation.size() + 1; i < path.size(); ++i) {
    // For "exports/fuzz.dex" this makes "exports". The result is ignored because the folder may
    // exist already; a real failure shows up in fopen.
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("cannot write " + path);
  if (size > 0 && fwrite(data, 1, size, f) != size) Fail("cannot write " + path);
  // Buffered bytes may reach the file only here, so a failed close is a failed write.
  if (fclose(f) != 0) Fail("cannot write " + path);
  if (armed) GuardArm();
}

void PutFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
  PutFile(relative, bytes.data(), bytes.size());
}

void PutText(const std::string& relative, const std::string& text) {
  PutFile(relative, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<uint8_t> GetFile(const std::string& relative, bool* ok) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen((TheLayout().installation + "/" + relative).c_str(), "rb");
  if (ok != nullptr) *ok = f != nullptr;
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  fclose(f);
  return bytes;
}

std::vector<std::string> ListFiles() {
  std::vector<std::string> files;
  Walk(TheLayout().installation, "", [&](const std::string& path, bool folder) {
    if (!folder) files.push_back(path);
    return true;
  });
  // Walk sorts within each folder only: it gives "a/b" before "a.b", while whole paths sort the
  // other way round.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace fuzz

// libFuzzer's start-up hook: the artifact folder may be written while armed.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    const std::string prefix = "-artifact_prefix=";
    if (arg.compare(0, prefix.size(), prefix) == 0) {
      std::string folder = arg.substr(prefix.size());
      // Keeps the part up to the last slash: "out/crash-" gives "out/", and "crash-" gives an
      // empty string, hence ".". GuardAllowBelow resolves it at once, before EnterSandbox changes
      // the working folder.
      folder = folder.substr(0, folder.find_last_of('/') + 1);
      fuzz::GuardAllowBelow(folder.empty() ? "." : folder.c_str());
    }
  }
  return 0;
}
