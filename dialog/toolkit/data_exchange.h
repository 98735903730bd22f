// Data exchange between a dialog's members and its controls: one DoDataExchange names
// each binding once, and the direction decides whether the members are pushed into the
// controls or read back from them.

#ifndef DIALOG_TOOLKIT_DATA_EXCHANGE_H_
#define DIALOG_TOOLKIT_DATA_EXCHANGE_H_

#include <string>

#include "dialog/toolkit/window_system.h"

namespace toolkit {

class Button;

class DataExchange {
 public:
  // An exchange with the controls of `window`; `save` reads the controls back.
  DataExchange(WindowHandle window, bool save) : window_(window), save_(save) {}

  // The text of control `id`, such as a static text line.
  void Text(int id, std::string& value);

  // Binds `button` to control `id` so that it acts on that control.
  void Control(int id, Button& button);

  bool saving() const { return save_; }

 private:
  WindowHandle window_;
  bool save_;
};

}  // namespace toolkit

#endif  // DIALOG_TOOLKIT_DATA_EXCHANGE_H_
