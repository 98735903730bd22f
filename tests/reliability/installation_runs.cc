// Sample installations and runs of the real program for the reliability tests.

#include "tests/reliability/installation_runs.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/install_lock.h"

using namespace teskar;

namespace reliability {
namespace {

// Reads the monotonic clock, so a change of the system time during a run cannot distort a
// duration. Only the difference of two values has a meaning.
double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Recurses with `base` fixed and `relative` growing, so names come out as "system/airport.epd". A
// folder that cannot be opened adds nothing, and empty folders leave no trace.
void Walk(const std::string& base, const std::string& relative, std::set<std::string>* out) {
  std::string folder = relative.empty() ? base : base + "/" + relative;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat st;
    // lstat does not follow links: a symbolic link to a folder is recorded as a name and not
    // entered, so a cycle of links cannot recurse forever.
    if (lstat((base + "/" + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Walk(base, path, out);
    } else {
      out->insert(path);
    }
  }
  closedir(dir);
}

bool IsTableFile(const std::string& name) {
  // Keeps size() - 4 below from wrapping around on short names.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  return tail == ".DBD" || tail == ".DBI";
}

}  // namespace

bool MakeSample(const std::string& folder, const std::string& options, std::string* why) {
  // `options` stays unquoted so that the shell splits it into separate arguments; 2>&1 brings the
  // generator's errors into `why`.
  testing_files::RunResult r =
      testing_files::Run(testing_files::ShellQuote(MAKE_SAMPLE_BINARY) + " " +
                         testing_files::ShellQuote(folder) + " " + options + " 2>&1");
  if (r.status != 0 && why != nullptr) *why = r.output;
  return r.status == 0;
}

bool CopyFile(const std::string& from, const std::string& to) {
  bool ok = false;
  Bytes bytes = testing_files::ReadFile(from, &ok);
  return ok && testing_files::WriteFile(to, bytes);
}

std::string PlaceProgram(const std::string& program, const std::string& folder) {
  std::string target = folder + "/TESKAR";
  // link() fails when the target name exists. Removing it first also keeps the fallback copy from
  // writing through an old hard link into the built program.
  unlink(target.c_str());
  if (link(program.c_str(), target.c_str()) != 0) {
    CopyFile(program, target);
    chmod(target.c_str(), 0755);
  }
  return target;
}

StartedProgram StartProgram(const std::string& folder, const std::string& argument,
                            const std::vector<std::string>& environment, const std::string& scratch,
                            const std::string& outputName) {
  StartedProgram started;
  started.outputPath = scratch + "/" + outputName;
  std::vector<std::string> env;
  // Inherited values are dropped, so that settings of the tests such as TESKAR_KILLS do not reach
  // the program. The caller's own entries are added last and may include TESKAR_ names.
  for (char** e = environ; *e != nullptr; ++e) {
    if (strncmp(*e, "HOME=", 5) == 0 || strncmp(*e, "WINEPREFIX=", 11) == 0 ||
        strncmp(*e, "TESKAR_", 7) == 0) {
      continue;
    }
    env.push_back(*e);
  }
  env.push_back("HOME=" + scratch);
  env.push_back("WINEPREFIX=" + scratch + "/prefix");
  for (const std::string& e : environment) env.push_back(e);
  std::vector<char*> envp;
  // These pointers refer into the strings of `env`, which must not change from here until execve.
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::string program = folder + "/TESKAR";
  std::string arg = argument;
  char* argv[] = {&program[0], &arg[0], nullptr};

  started.start = Now();
  pid_t pid = fork();
  if (pid == 0) {
    // Opened before the chdir, so a relative scratch path still means the test's own working
    // folder.
    int out = open(started.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
      close(out);
    }
    // _exit skips the exit handlers and stdio buffers inherited from the test process. The
    // program's path is resolved after this chdir, so `folder` should be absolute.
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  started.pid = pid;
  return started;
}

ProgramRun AwaitProgram(const StartedProgram& started, double signalAfter, int signal) {
  ProgramRun run;
  // A failed fork leaves pid at -1 and gives the default result, status -1.
  if (started.pid < 0) return run;
  const pid_t pid = started.pid;
  int status = 0;
  if (signalAfter < 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // Poll, so that a run that ends before the moment is not waited for in vain, and
    // one that ignores the signal is killed in the end.
    bool ended = false;
    // Both a flag and a time: negative until the signal has been sent.
    double signalled = -1;
    while (!ended) {
      pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) {
        ended = true;
        if (signalled >= 0) run.afterSignal = Now() - signalled;
        break;
      }
      const double now = Now();
      if (signalled < 0 && now - started.start >= signalAfter) {
        // The child is not yet reaped, so its pid cannot have passed to another process. One that
        // ended just after the poll still counts as signalled.
        kill(pid, signal);
        signalled = now;
      } else if (signalled >= 0 && now - signalled > 20) {
        // Repeated at each poll until the child is reaped; the run then reports `killed` even if
        // `signal` was a milder one.
        kill(pid, SIGKILL);
      }
      // 200 microseconds, which bounds how finely the signal's moment and `afterSignal` are
      // resolved.
      struct timespec pause = {0, 200 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  run.seconds = Now() - started.start;
  if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.endedBy = WTERMSIG(status);
    run.killed = run.endedBy == SIGKILL;
  }
  Bytes out = testing_files::ReadFile(started.outputPath);
  run.output.assign(out.begin(), out.end());
  return run;
}

ProgramRun RunProgram(const std::string& folder, const std::string& argument,
                      const std::vector<std::string>& environment, const std::string& scratch,
                      double killAfter) {
  return AwaitProgram(StartProgram(folder, argument, environment, scratch), killAfter, SIGKILL);
}

bool LockIsHeld(const std::string& folder) {
  platform::InstallLock probe;
  // Any state other than kBusy, a failure included, reads as not held.
  return probe.TryTake(folder.c_str()) == platform::LockState::kBusy;
}

std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  Walk(folder, "", &files);
  // Paths are relative, so only the lock at the top goes; a file of that name in a subfolder stays
  // listed.
  files.erase(platform::kInstallLockName);
  return files;
}

std::set<std::string> FilesOutside(const std::string& scratch, const std::set<std::string>& kept) {
  std::set<std::string> outside;
  for (const std::string& f : FilesBelow(scratch)) {
    // "zelvane/system/a.epd" gives "zelvane"; without a slash find returns npos and the whole name
    // is kept.
    std::string top = f.substr(0, f.find('/'));
    // rfind from position 0 is a prefix test, so "program-output-status" is skipped as well.
    if (kept.count(top) != 0 || f.rfind("program-output", 0) == 0 || f == "count") continue;
    outside.insert(f);
  }
  return outside;
}

bool SameContents(const testing_files::EpdContents& a, const testing_files::EpdContents& b,
                  std::string* why) {
  auto fail = [why](const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  if (a.description != b.description) return fail("descriptions differ");
  if (a.names != b.names) return fail("entry names differ");
  for (const std::string& name : a.names) {
    // Copies, because the time bytes are blanked below while `a` and `b` stay untouched.
    Bytes x = a.entries.at(name);
    Bytes y = b.entries.at(name);
    // Bytes 12 to 15 exist only from a size of 16 on; shorter entries are compared whole.
    if (IsTableFile(name) && x.size() >= 16 && y.size() >= 16) {
      memset(&x[12], 0, 4);
      memset(&y[12], 0, 4);
    }
    if (x != y) return fail("entry " + name + " differs");
  }
  return true;
}

}  // namespace reliability
