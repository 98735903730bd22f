// Both directions of the exchange go through the installed window system.

#include "dialog/toolkit/data_exchange.h"

#include "dialog/toolkit/button.h"

namespace toolkit {

void DataExchange::Text(int id, std::string& value) {
  if (save_) {
    value = System().ItemText(window_, id);
  } else {
    System().SetItemText(window_, id, value);
  }
}

void DataExchange::Control(int id, Button& button) { button.Bind(window_, id); }

}  // namespace toolkit
