// What the benches measure of the process itself.

#ifndef BENCH_SUPPORT_PEAK_MEMORY_H_
#define BENCH_SUPPORT_PEAK_MEMORY_H_

#include <cstdint>

namespace bench_support {

// The kernel's high-water mark of this process's resident memory in bytes, or -1.
int64_t PeakResident();

}  // namespace bench_support

#endif  // BENCH_SUPPORT_PEAK_MEMORY_H_
