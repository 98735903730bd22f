// Win32 side of the toolkit. One dialog procedure serves every dialog: it finds the
// toolkit dialog through the window's user data (handed over with WM_INITDIALOG) and
// turns the few messages the toolkit knows into its portable messages. Everything it
// leaves unhandled goes to the system's dialog defaults.

#include "dialog/win32/win32_window_system.h"

#include <windows.h>
// After windows.h, whose types it needs.
#include <commdlg.h>

#include <vector>

#include "dialog/toolkit/dialog.h"

namespace toolkit {
namespace {

HWND Window(WindowHandle window) { return static_cast<HWND>(window); }

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// The result a dialog procedure returns for `result`.
INT_PTR Answer(const MessageResult& result) { return result.handled ? TRUE : FALSE; }

INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<Dialog*>(lParam);
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    dialog->Attach(window);
    return dialog->Dispatch(Message{MessageKind::kInitDialog}).value;
  }
  auto* dialog = reinterpret_cast<Dialog*>(GetWindowLongPtrA(window, DWLP_USER));
  if (dialog == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      // Menu entries, accelerators and Enter or Escape come with the same code as a
      // click (0).
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      return Answer(dialog->Dispatch(Message{MessageKind::kCommand, LOWORD(wParam)}));
    case WM_SYSCOMMAND:
      return Answer(
          dialog->Dispatch(Message{MessageKind::kSystemCommand, static_cast<unsigned>(wParam)}));
    case WM_PAINT:
      return Answer(dialog->Dispatch(Message{MessageKind::kPaint}));
    case WM_QUERYDRAGICON: {
      // One of the few messages whose dialog procedure result is the answer itself.
      MessageResult result = dialog->Dispatch(Message{MessageKind::kQueryDragIcon});
      return result.handled ? result.value : FALSE;
    }
    case WM_NCDESTROY:
      dialog->Detach();
      SetWindowLongPtrA(window, DWLP_USER, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void Win32WindowSystem::EnableThreeDControls() {
  // Nothing to switch on: since Windows 95 the system itself draws the buttons and
  // static controls of every dialog in three dimensions, and the dialog uses no
  // common controls that InitCommonControls would have to register.
}

int Win32WindowSystem::RunModal(Dialog& dialog, int templateId, WindowHandle parent) {
  INT_PTR result = DialogBoxParamA(Instance(), MAKEINTRESOURCEA(templateId), Window(parent),
                                   DialogProcedure, reinterpret_cast<LPARAM>(&dialog));
  return static_cast<int>(result);
}

WindowHandle Win32WindowSystem::CreateModeless(Dialog& dialog, int templateId,
                                               WindowHandle parent) {
  return CreateDialogParamA(Instance(), MAKEINTRESOURCEA(templateId), Window(parent),
                            DialogProcedure, reinterpret_cast<LPARAM>(&dialog));
}

void Win32WindowSystem::EndModal(WindowHandle window, int result) {
  EndDialog(Window(window), result);
}

void Win32WindowSystem::Hide(WindowHandle window) { ShowWindow(Window(window), SW_HIDE); }

void Win32WindowSystem::Destroy(WindowHandle window) { DestroyWindow(Window(window)); }

void Win32WindowSystem::ShowNormal(WindowHandle window) {
  ShowWindow(Window(window), SW_SHOWNORMAL);
  // Painted now: a run started right after showing handles its first paint messages
  // only at its first safe point.
  UpdateWindow(Window(window));
}

bool Win32WindowSystem::IsMinimized(WindowHandle window) { return IsIconic(Window(window)) != 0; }

Size Win32WindowSystem::ClientSize(WindowHandle window) {
  RECT rect = {};
  GetClientRect(Window(window), &rect);
  return Size{rect.right - rect.left, rect.bottom - rect.top};
}

void Win32WindowSystem::SetIcon(WindowHandle window, IconHandle icon, bool large) {
  SendMessageA(Window(window), WM_SETICON, large ? ICON_BIG : ICON_SMALL,
               reinterpret_cast<LPARAM>(icon));
}

void Win32WindowSystem::SetItemText(WindowHandle window, int id, const std::string& text) {
  // A static control repaints itself on every new text, first its background, then the
  // text: a line that keeps its text is left alone, so it never flickers.
  if (ItemText(window, id) == text) return;
  SetDlgItemTextA(Window(window), id, text.c_str());
}

std::string Win32WindowSystem::ItemText(WindowHandle window, int id) {
  HWND control = GetDlgItem(Window(window), id);
  if (control == nullptr) return std::string();
  std::vector<char> text(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
  GetWindowTextA(control, text.data(), static_cast<int>(text.size()));
  return std::string(text.data());
}

void Win32WindowSystem::EnableItem(WindowHandle window, int id, bool enable) {
  EnableWindow(GetDlgItem(Window(window), id), enable ? TRUE : FALSE);
}

bool Win32WindowSystem::HasSystemMenu(WindowHandle window) {
  return GetSystemMenu(Window(window), FALSE) != nullptr;
}

void Win32WindowSystem::AppendSystemMenuSeparator(WindowHandle window) {
  HMENU menu = GetSystemMenu(Window(window), FALSE);
  if (menu != nullptr) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
}

void Win32WindowSystem::AppendSystemMenuItem(WindowHandle window, unsigned command,
                                             const std::string& text) {
  HMENU menu = GetSystemMenu(Window(window), FALSE);
  if (menu != nullptr) AppendMenuA(menu, MF_STRING, command, text.c_str());
}

PaintHandle Win32WindowSystem::BeginPaint(WindowHandle window) {
  auto* paint = new PAINTSTRUCT();
  ::BeginPaint(Window(window), paint);
  return paint;
}

void Win32WindowSystem::EndPaint(WindowHandle window, PaintHandle paint) {
  auto* context = static_cast<PAINTSTRUCT*>(paint);
  ::EndPaint(Window(window), context);
  delete context;
}

void Win32WindowSystem::EraseIconBackground(WindowHandle window, PaintHandle paint) {
  SendMessageA(Window(window), WM_ICONERASEBKGND,
               reinterpret_cast<WPARAM>(static_cast<PAINTSTRUCT*>(paint)->hdc), 0);
}

Size Win32WindowSystem::IconSize() {
  return Size{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
}

void Win32WindowSystem::PaintIcon(PaintHandle paint, int x, int y, IconHandle icon) {
  DrawIcon(static_cast<PAINTSTRUCT*>(paint)->hdc, x, y, static_cast<HICON>(icon));
}

IconHandle Win32WindowSystem::LoadIconResource(int id) {
  return LoadIconA(Instance(), MAKEINTRESOURCEA(id));
}

std::string Win32WindowSystem::LoadStringResource(int id) {
  char text[256] = {};
  LoadStringA(Instance(), static_cast<UINT>(id), text, sizeof text);
  return std::string(text);
}

std::string Win32WindowSystem::ChooseFileToOpen(const OpenFileRequest& request) {
  // The filter list as the system takes it: description and pattern, each ended by a
  // zero, and one more zero after the last pair.
  std::string filter;
  for (size_t i = 0; i < request.filterCount; ++i) {
    filter.append(request.filters[i].description).push_back('\0');
    filter.append(request.filters[i].pattern).push_back('\0');
  }
  filter.push_back('\0');

  // Room for any path the system can hand a program that uses the 8-bit calls.
  char path[MAX_PATH] = {};
  if (request.initialName != nullptr) lstrcpynA(path, request.initialName, sizeof path);

  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = Window(request.owner);
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path;
  dialog.nMaxFile = sizeof path;
  dialog.lpstrDefExt = request.defaultExtension;
  dialog.Flags = OFN_EXPLORER;
  if (request.options & kHideReadOnly) dialog.Flags |= OFN_HIDEREADONLY;
  if (request.options & kOverwritePrompt) dialog.Flags |= OFN_OVERWRITEPROMPT;
  if (!GetOpenFileNameA(&dialog)) return std::string();
  return std::string(path);
}

void Win32WindowSystem::ShowMessageBox(const std::string& text, const std::string& title,
                                       MessageIcon icon) {
  UINT style = MB_OK | (icon == MessageIcon::kWarning ? MB_ICONWARNING : MB_ICONERROR);
  MessageBoxA(nullptr, text.c_str(), title.c_str(), style);
}

int64_t Win32WindowSystem::Milliseconds() {
  // The performance counter: the tick count moves in steps of up to 16 ms, a third of
  // the pace the dialog keeps.
  static const int64_t frequency = [] {
    LARGE_INTEGER f = {};
    QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? static_cast<int64_t>(f.QuadPart) : int64_t{1};
  }();
  LARGE_INTEGER counter = {};
  QueryPerformanceCounter(&counter);
  const int64_t now = counter.QuadPart;
  return now / frequency * 1000 + now % frequency * 1000 / frequency;
}

void Win32WindowSystem::HandlePaintMessages() {
  // PM_QS_PAINT retrieves paint messages only; messages sent from other threads are
  // handled by any PeekMessage, as the system requires. A window that never
  // validates its update region would keep this loop going, hence the bound.
  MSG message;
  for (int i = 0; i < 256 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT); ++i) {
    DispatchMessageA(&message);
  }
}

void Win32WindowSystem::DiscardInput() {
  // Keys (with Escape and Enter, which a dialog turns into commands), clicks in the
  // client areas, and clicks on the frames and captions. The bound keeps a flood of
  // mouse moves from holding the program here.
  static const UINT kRanges[][2] = {
      {WM_KEYFIRST, WM_KEYLAST},
      {WM_MOUSEFIRST, WM_MOUSELAST},
      {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK},
  };
  MSG message;
  for (const auto& range : kRanges) {
    for (int i = 0; i < 4096 && PeekMessageA(&message, nullptr, range[0], range[1], PM_REMOVE);
         ++i) {
    }
  }
}

}  // namespace toolkit
