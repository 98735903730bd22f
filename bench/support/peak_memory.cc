/*
 * Scans Linux's own-process status text for the peak resident memory.
 */
#include "bench/support/peak_memory.h"

#include <fstream>
#include <string>

namespace bench_support {

int64_t PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel writes kB after padding, which stoll skips: "2048 kB" gives 2097152.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

}  // namespace bench_support
