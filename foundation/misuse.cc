// The handler is a plain pointer, set once at start-up before any thread is started.

#include "foundation/misuse.h"

#include <cstdio>
#include <cstdlib>

namespace teskar {

namespace {

MisuseHandler handler = nullptr;

[[noreturn]] void DefaultEnd(const char* text) {
  printf("ERROR: %s\n\n", text);
  // exit, not _exit: the normal exit path writes out what is still buffered.
  exit(-1);
}

}  // namespace

void SetMisuseHandler(MisuseHandler installed) { handler = installed; }

void EndOnMisuse(const char* text) {
  if (handler != nullptr) handler(text);
  DefaultEnd(text);
}

}  // namespace teskar
