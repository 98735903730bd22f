// teskwin's entry point: installs the Win32 window system for the toolkit and hands the
// process's command line to the application object, whose start-up hook does the rest.

#include <windows.h>

#include "dialog/toolkit/application.h"
#include "dialog/win32/win32_window_system.h"
#include "platform/memory.h"
#include "platform/standard_streams.h"

using namespace teskar;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // As the console program: no file the run opens may take a closed stream's place.
  platform::OpenClosedStandardStreams();
  // The heap setting of the whole process, as the console program makes it.
  platform::RetainFreedMemory();
  toolkit::Win32WindowSystem system;
  toolkit::InstallSystem(&system);
  toolkit::Application* application = toolkit::Application::Instance();
  if (application == nullptr) return -1;
  // The command line as the system holds it; the application cuts the program name
  // off the way the start-up code cuts it for WinMain.
  return application->Run(GetCommandLineA());
}
