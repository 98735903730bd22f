// The generator's end on an error: the text on standard error, exit status -1, as in
// the programs. The index rebuilds it calls report to the importer's silent reporter;
// the generator prints its own summary instead.

#include "sample/generator_end.h"

#include <cstdio>
#include <cstdlib>

void FatalError(const char* text) {
  fprintf(stderr, "make_sample: %s\n", text);
  exit(-1);
}
