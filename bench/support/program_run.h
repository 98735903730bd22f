// A program run by a bench in a process of its own, timed, with the peak resident
// memory the kernel counted for it.

#ifndef BENCH_SUPPORT_PROGRAM_RUN_H_
#define BENCH_SUPPORT_PROGRAM_RUN_H_

#include <string>
#include <vector>

namespace bench_support {

struct Measured {
  double seconds = 0;
  long long peakKb = 0;
  bool ok = false;  // it ended with status 0
};

// Runs `argv` (argv[0] a path) in `folder` with standard output to `out` and standard
// error to /dev/null, and measures its wall time and peak resident memory.
Measured RunProgram(const std::vector<std::string>& argv, const std::string& folder,
                    const std::string& out = "/dev/null");

// The fastest of `repeat` runs, each after `prepare`; the first failed run when one
// fails.
template <typename Prepare>
Measured Fastest(int repeat, Prepare prepare, const std::vector<std::string>& argv,
                 const std::string& folder, const std::string& out = "/dev/null") {
  Measured best;
  for (int i = 0; i < repeat; ++i) {
    prepare();
    Measured m = RunProgram(argv, folder, out);
    if (!m.ok) return m;
    if (i == 0 || m.seconds < best.seconds) best = m;
  }
  return best;
}

}  // namespace bench_support

#endif  // BENCH_SUPPORT_PROGRAM_RUN_H_
