// The application object: one per program, with static lifetime, whose start-up hook
// does the program's whole work. The toolkit runs no message loop of its own after the
// hook, so the program ends when the hook returns; dialogs run their own loops.

#ifndef DIALOG_TOOLKIT_APPLICATION_H_
#define DIALOG_TOOLKIT_APPLICATION_H_

#include <string>

namespace toolkit {

class Dialog;

class Application {
 public:
  // Registers the object as the process's application; the last one made wins, and
  // the one before it is the application again when it goes.
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The process's application, or nullptr before one was made.
  static Application* Instance();

  // Runs the start-up hook with the command tail taken from `commandLine`, the
  // process's whole command line (see SkipProgramName). Returns the exit status of a
  // normal end: 0.
  int Run(const char* commandLine);

  // Runs the start-up hook with `commandTail` as the command tail, as it stands.
  int Start(const char* commandTail);

  // The start-up hook.
  virtual void InitInstance() = 0;

  // The command tail as the platform hands it to a windowed program: the command line
  // after the program name and the blanks that follow it, not split into arguments,
  // quotes kept.
  const std::string& CommandTail() const { return commandTail_; }

  // The window that owns the application's common dialogs; may be none.
  Dialog* MainWindow() const { return mainWindow_; }
  void SetMainWindow(Dialog* dialog) { mainWindow_ = dialog; }

  // Switches on the three-dimensional look of buttons and static controls.
  void EnableThreeDControls();

 private:
  Application* previous_;
  std::string commandTail_;
  Dialog* mainWindow_ = nullptr;
};

// The part of a process's whole command line that follows the program name, as the
// platform cuts it for a windowed program: a program name in double quotes runs to the
// closing quote, one without quotes to the first blank; the blanks and control
// characters after it are skipped too.
const char* SkipProgramName(const char* commandLine);

}  // namespace toolkit

#endif  // DIALOG_TOOLKIT_APPLICATION_H_
