// Small helpers the tests share: a temporary folder that becomes the working folder,
// whole-file reads and writes, and running a program with its output captured.

#ifndef TESTS_SUPPORT_TEST_FILES_H_
#define TESTS_SUPPORT_TEST_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace testing_files {

// A fresh folder under /tmp; with `enter` it becomes the working folder until the
// object dies. Removed with everything in it on destruction.
class TempFolder {
 public:
  explicit TempFolder(bool enter = true);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool entered_;
};

using Bytes = std::vector<uint8_t>;

// Native paths ('/'); missing file gives an empty vector and `ok` false.
Bytes ReadFile(const std::string& path, bool* ok = nullptr);
bool WriteFile(const std::string& path, const Bytes& bytes);
bool WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// Creates every missing folder of `path` (like mkdir -p).
void MakeFolders(const std::string& path);

struct RunResult {
  int status = -1;     // exit status as the shell sees it (0..255), -1 if not run
  std::string output;  // standard output
  std::string error;   // standard error
};

// `text` single-quoted for /bin/sh, quotes inside it included.
std::string ShellQuote(const std::string& text);

// Runs `command` through /bin/sh in `folder` (empty: the current one).
RunResult Run(const std::string& command, const std::string& folder = "");

// Little-endian field helpers for building and checking fixed layouts.
// The console program's output with the clock texts of its Started and Ended lines
// replaced by <when>, so runs at different moments compare equal.
std::string WithoutClock(const std::string& output);

// The environment variable `name` as a number, or `fallback` when it is unset or empty.
long EnvNumber(const char* name, long fallback);

void PutU32(Bytes& b, size_t at, uint32_t v);
uint32_t GetU32(const Bytes& b, size_t at);

}  // namespace testing_files

#endif  // TESTS_SUPPORT_TEST_FILES_H_
