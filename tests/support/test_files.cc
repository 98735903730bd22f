/*
 * Wraps the file and process calls that tests need. A command runs through the shell with its two
 * output streams sent to temporary files, which are read back whole and then deleted. A temporary
 * folder can also become the working folder; that belongs to the whole process, so such objects
 * must end in the reverse order of their making.
 */
#include "tests/support/test_files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_files {

// When no folder can be made the path falls back to /tmp itself. A failed chdir clears `entered_`,
// so the destructor does not try to go back.
TempFolder::TempFolder(bool enter) : entered_(enter) {
  char pattern[] = "/tmp/teskar-test-XXXXXX";
  char* made = mkdtemp(pattern);
  path_ = made != nullptr ? made : "/tmp";
  if (entered_) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    if (chdir(path_.c_str()) != 0) entered_ = false;
  }
}

TempFolder::~TempFolder() {
  // Going back comes before the removal, so the process is not left standing in a deleted folder.
  if (entered_ && !previous_.empty()) {
    if (chdir(previous_.c_str()) != 0) {
    }
  }
  // The prefix check keeps the fallback path /tmp from being deleted.
  if (path_.rfind("/tmp/teskar-test-", 0) == 0) {
    std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) {
    }
  }
}

Bytes ReadFile(const std::string& path, bool* ok) {
  std::ifstream in(path, std::ios::binary);
  // An empty file and a missing one both give an empty vector; only `ok` tells them apart.
  if (ok != nullptr) *ok = static_cast<bool>(in);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, Bytes(text.begin(), text.end()));
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// For "/a/b" this makes "/a" and then "/a/b". Starting at 1 skips the leading slash, and mkdir's
// failure on a folder that exists is ignored.
void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0777);
  }
}

namespace {
std::string Slurp(const std::string& path) {
  Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}
}  // namespace

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

RunResult Run(const std::string& command, const std::string& folder) {
  char out_name[] = "/tmp/teskar-run-out-XXXXXX";
  char err_name[] = "/tmp/teskar-run-err-XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  // mkstemp is used to reserve unique names. The shell opens the files by name, so the descriptors
  // are not needed.
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  // The parentheses make the redirections cover a command of several parts. Input from /dev/null
  // keeps a program that reads from waiting on a terminal.
  std::string full = "(";
  if (!folder.empty()) full += "cd '" + folder + "' && ";
  full += command + ") >" + out_name + " 2>" + err_name + " </dev/null";
  RunResult result;
  int raw = system(full.c_str());
  if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
  result.output = Slurp(out_name);
  result.error = Slurp(err_name);
  unlink(out_name);
  unlink(err_name);
  return result;
}

std::string WithoutClock(const std::string& output) {
  std::string out = output;
  for (const char* label : {"Started:   ", "Ended:     "}) {
    // Both labels are 11 characters long and the clock text is 20. Only the first of each label is
    // replaced, and a text too short for that is left as it is.
    size_t at = out.find(label);
    if (at != std::string::npos && at + 11 + 20 <= out.size()) out.replace(at + 11, 20, "<when>");
  }
  return out;
}

// Text that is no number gives 0 from atol, not the fallback.
long EnvNumber(const char* name, long fallback) {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0' ? atol(value) : fallback;
}

// The buffer grows with zeros as needed: putting 0x01020304 at 4 into an empty one gives 0 0 0 0 4
// 3 2 1.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  // at() throws when the field runs past the end, so a short buffer fails the test instead of
  // giving stray bytes.
  for (int i = 0; i < 4; ++i) v |= uint32_t{b.at(at + i)} << (8 * i);
  return v;
}

}  // namespace testing_files
