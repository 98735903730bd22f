// The temporary installation every fuzz target works in, and the guard that nothing
// is ever written outside it.
//
// The installation folder lies four levels below a private root folder. The Wine
// prefix and the home folder are inside the root too. So a path climbing out with
// "..", or naming a drive, still lands where the sandbox can see it. Every call that
// could create, change or delete a file (fopen for writing, open with a writing flag,
// mkdir, rename, remove, unlink, rmdir, truncate) is routed through a check at link
// time (file_guard.cc). A target outside the installation folder aborts the process,
// which libFuzzer reports as a crash with the input that caused it. After each input
// the root is scanned as well, to catch anything the check could not see.

#ifndef FUZZ_HARNESS_SANDBOX_H_
#define FUZZ_HARNESS_SANDBOX_H_

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Creates the sandbox on first use and makes the installation the working folder.
// Safe to call once per input; later calls only re-enter the folder.
void EnterSandbox();

// Removes everything inside the installation folder (the folder itself stays) and
// aborts when anything appeared outside it since the last call.
void ResetSandbox();

// Aborts with a message when a file exists anywhere in the sandbox root outside the
// installation folder, or when the root's own folders changed.
void CheckNothingOutside();

// The installation folder's native path.
const std::string& InstallationPath();

// True when the native path `path` (relative to the working folder or absolute) lies
// inside the installation folder once "." and ".." and symbolic links are resolved.
bool InsideInstallation(const char* path);

// Writes `size` bytes to the native path `relative` below the installation, creating
// its folders. Aborts when the write fails: the harness cannot go on without it.
void PutFile(const std::string& relative, const uint8_t* data, size_t size);
void PutFile(const std::string& relative, const std::vector<uint8_t>& bytes);
void PutText(const std::string& relative, const std::string& text);

// The bytes of the native path `relative` below the installation; `ok` false when it
// cannot be read.
std::vector<uint8_t> GetFile(const std::string& relative, bool* ok = nullptr);

// Every regular file below the installation, as native relative paths, sorted.
std::vector<std::string> ListFiles();

// Prints `what` and aborts: the fuzzer records the input as a crash.
[[noreturn]] void Fail(const std::string& what);

}  // namespace fuzz

#endif  // FUZZ_HARNESS_SANDBOX_H_
