// The one window system of the process, as installed by the program or a test.

#include "dialog/toolkit/window_system.h"

namespace toolkit {
namespace {

WindowSystem* installed = nullptr;

}  // namespace

WindowSystem& System() { return *installed; }

void InstallSystem(WindowSystem* system) { installed = system; }

}  // namespace toolkit
