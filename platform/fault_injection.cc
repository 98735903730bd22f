// Fault injection is compiled in only for the test build (TESKAR_FAULT_INJECTION);
// the programs users run read no environment variables and never fail on purpose.

#include "platform/fault_injection.h"

#ifdef TESKAR_FAULT_INJECTION
#include <atomic>
#include <cstdio>
#include <cstdlib>
#endif

namespace teskar {

namespace platform {

#ifdef TESKAR_FAULT_INJECTION
namespace {

// The count is atomic: a large table's data file may be written on a thread of
// its own beside the index builds.
struct Counter {
  long fail_at = 0;
  std::atomic<long> count{0};
  const char* count_file = nullptr;
  Counter() {
    if (const char* k = getenv("TESKAR_FAIL_OPERATION")) fail_at = atol(k);
    count_file = getenv("TESKAR_COUNT_OPERATIONS");
  }
  ~Counter() {
    if (count_file == nullptr) return;
    if (FILE* f = fopen(count_file, "w")) {
      fprintf(f, "%ld\n", count.load());
      fclose(f);
    }
  }
};

Counter& TheCounter() {
  static Counter counter;
  return counter;
}

}  // namespace

bool InjectFault() {
  Counter& c = TheCounter();
  const long count = ++c.count;
  return c.fail_at > 0 && count == c.fail_at;
}
#else
bool InjectFault() { return false; }
#endif

}  // namespace platform

}  // namespace teskar
