// The toolkit's window system on Win32: dialogs from the program's resource templates
// through DialogBoxParamA and CreateDialogParamA, controls, the system menu, painting,
// resources, the common open-file dialog, message boxes, and the message handling that
// keeps a window painted while its thread is busy.

#ifndef DIALOG_WIN32_WIN32_WINDOW_SYSTEM_H_
#define DIALOG_WIN32_WIN32_WINDOW_SYSTEM_H_

#include <string>

#include "dialog/toolkit/window_system.h"

namespace toolkit {

class Win32WindowSystem : public WindowSystem {
 public:
  void EnableThreeDControls() override;

  int RunModal(Dialog& dialog, int templateId, WindowHandle parent) override;
  WindowHandle CreateModeless(Dialog& dialog, int templateId, WindowHandle parent) override;
  void EndModal(WindowHandle window, int result) override;
  void Hide(WindowHandle window) override;
  void Destroy(WindowHandle window) override;
  void ShowNormal(WindowHandle window) override;
  bool IsMinimized(WindowHandle window) override;
  Size ClientSize(WindowHandle window) override;
  void SetIcon(WindowHandle window, IconHandle icon, bool large) override;

  void SetItemText(WindowHandle window, int id, const std::string& text) override;
  std::string ItemText(WindowHandle window, int id) override;
  void EnableItem(WindowHandle window, int id, bool enable) override;

  bool HasSystemMenu(WindowHandle window) override;
  void AppendSystemMenuSeparator(WindowHandle window) override;
  void AppendSystemMenuItem(WindowHandle window, unsigned command,
                            const std::string& text) override;

  PaintHandle BeginPaint(WindowHandle window) override;
  void EndPaint(WindowHandle window, PaintHandle paint) override;
  void EraseIconBackground(WindowHandle window, PaintHandle paint) override;
  Size IconSize() override;
  void PaintIcon(PaintHandle paint, int x, int y, IconHandle icon) override;

  IconHandle LoadIconResource(int id) override;
  std::string LoadStringResource(int id) override;

  std::string ChooseFileToOpen(const OpenFileRequest& request) override;
  void ShowMessageBox(const std::string& text, const std::string& title, MessageIcon icon) override;

  int64_t Milliseconds() override;
  void HandlePaintMessages() override;
  void DiscardInput() override;
};

}  // namespace toolkit

#endif  // DIALOG_WIN32_WIN32_WINDOW_SYSTEM_H_
