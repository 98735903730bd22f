// The fuzz targets' handler of list misuse. See fatal_end.h.

#include "fuzz/harness/fatal_end.h"

#include "foundation/misuse.h"

using namespace teskar;

namespace fuzz {
namespace {

[[noreturn]] void ThrowFatalEnd(const char* text) { throw FatalEnd{text != nullptr ? text : ""}; }

// Installed during static initialisation, before libFuzzer calls any target.
const bool installed = (SetMisuseHandler(&ThrowFatalEnd), true);

}  // namespace
}  // namespace fuzz
