// Logs the main window in without the dialog: what a successful login
// leaves behind (the account's name and balance, the window's store).
#pragma once

#include <string>

#include "app/globals.h"
#include "store/schema.h"
#include "ui/main/main_window.h"

namespace smevo::test {

inline bool FakeLogin(ui::MainWindow& client) {
  LoginName = std::string("demo");
  Balance = std::string("1000");
  client.Connection() = OpenStore();
  return true;
}

} // namespace smevo::test
