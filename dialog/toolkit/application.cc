// The application's registration and its code path from the command line to the hook.

#include "dialog/toolkit/application.h"

#include "dialog/toolkit/window_system.h"

namespace toolkit {
namespace {

Application* instance = nullptr;

// The cast keeps characters above 127, negative where char is signed, from counting as blanks;
// excluding the terminator stops the skipping loop at the end of the text.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// Keeps the object registered before this one, so the destructor can put it back.
Application::Application() : previous_(instance) { instance = this; }

Application::~Application() {
  if (instance == this) instance = previous_;
}

Application* Application::Instance() { return instance; }

int Application::Run(const char* commandLine) { return Start(SkipProgramName(commandLine)); }

int Application::Start(const char* commandTail) {
  // Set before the hook runs, because InitInstance chooses its course by the tail.
  commandTail_ = commandTail != nullptr ? commandTail : "";
  InitInstance();
  return 0;
}

void Application::EnableThreeDControls() { System().EnableThreeDControls(); }

// For example, "C:\My Tools\t.exe" in quotes followed by two spaces and a.dex gives a.dex;
// trailing blanks stay.
const char* SkipProgramName(const char* commandLine) {
  if (commandLine == nullptr) return "";
  const char* p = commandLine;
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    // An unclosed quote runs to the terminator, so the tail is empty.
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && !IsBlank(*p)) ++p;
  }
  while (IsBlank(*p)) ++p;
  return p;
}

}  // namespace toolkit
