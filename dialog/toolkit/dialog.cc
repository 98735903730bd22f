// The dialog's own part of the message handling: the table first, then the defaults.

#include "dialog/toolkit/dialog.h"

#include "dialog/toolkit/application.h"
#include "dialog/toolkit/data_exchange.h"

namespace toolkit {
namespace {

// The system's identifiers of the OK and Cancel buttons (and of Enter and Escape).
constexpr unsigned kOkButton = 1;
constexpr unsigned kCancelButton = 2;

}  // namespace

WindowHandle Dialog::Owner() const {
  if (parent_ != nullptr) return parent_;
  // Without a parent the main window owns the dialog, unless this is the main window.
  Application* application = Application::Instance();
  if (application == nullptr) return nullptr;
  Dialog* main = application->MainWindow();
  return main != nullptr && main != this ? main->window() : nullptr;
}

Dialog::Dialog(int templateId, WindowHandle parent) : templateId_(templateId), parent_(parent) {}

Dialog::~Dialog() {
  // A modeless window outliving its object would route its messages into freed memory.
  if (window_ != nullptr) System().Destroy(window_);
}

int Dialog::DoModal() {
  modal_ = true;
  int result = System().RunModal(*this, templateId_, Owner());
  modal_ = false;
  window_ = nullptr;
  return result;
}

bool Dialog::Create() {
  modal_ = false;
  WindowHandle created = System().CreateModeless(*this, templateId_, Owner());
  if (created == nullptr) return false;
  window_ = created;
  return true;
}

void Dialog::ShowNormal() {
  if (window_ != nullptr) System().ShowNormal(window_);
}

void Dialog::DestroyWindow() {
  if (window_ == nullptr) return;
  WindowHandle window = window_;
  window_ = nullptr;
  System().Destroy(window);
}

void Dialog::EndDialog(int result) {
  if (window_ == nullptr) return;
  if (modal_) {
    System().EndModal(window_, result);
  } else {
    System().Hide(window_);
  }
}

void Dialog::UpdateData(bool save) {
  if (window_ == nullptr) return;
  DataExchange exchange(window_, save);
  DoDataExchange(exchange);
}

bool Dialog::IsMinimized() const { return window_ != nullptr && System().IsMinimized(window_); }

Size Dialog::ClientSize() const {
  return window_ != nullptr ? System().ClientSize(window_) : Size{};
}

void Dialog::SetIcon(IconHandle icon, bool large) {
  if (window_ != nullptr) System().SetIcon(window_, icon, large);
}

MessageResult Dialog::Dispatch(const Message& message) {
  if (message.kind == MessageKind::kInitDialog) {
    return MessageResult{true, OnInitDialog() ? 1 : 0};
  }
  MessageTable table = Messages();
  for (size_t i = 0; i < table.count; ++i) {
    const MessageEntry& entry = table.entries[i];
    if (entry.kind != message.kind) continue;
    if (entry.kind == MessageKind::kCommand && entry.id != message.id) continue;
    // A handler may show a modal dialog of its own, during which this dialog receives
    // further messages: each dispatch keeps its own default flag.
    bool outer = defaulted_;
    defaulted_ = false;
    intptr_t value = entry.route(*this, message);
    bool handled = !defaulted_;
    defaulted_ = outer;
    return MessageResult{handled, value};
  }
  if (message.kind == MessageKind::kCommand && message.id == kOkButton) {
    OnOK();
    return MessageResult{true, 0};
  }
  if (message.kind == MessageKind::kCommand && message.id == kCancelButton) {
    OnCancel();
    return MessageResult{true, 0};
  }
  return MessageResult{};
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  UpdateData(true);
  EndDialog(static_cast<int>(kOkButton));
}

void Dialog::OnCancel() { EndDialog(static_cast<int>(kCancelButton)); }

void Dialog::DoDataExchange(DataExchange&) {}

}  // namespace toolkit
