// Shared pieces of the window tests: a fresh program home, scripted dialogs,
// an in-memory keyring, and small helpers to find and drive controls.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "test_support.h"
#include "ui/common/dialogs.h"
#include "ui/settings/password_vault.h"

namespace smevo::test {

// A keyring kept in memory; `available` false behaves like a machine
// without one.
class MemoryVault : public ui::PasswordVault {
public:
  std::optional<std::string> Read(const std::string& account) override {
    auto it = kept.find(account);
    if (!available || it == kept.end()) return std::nullopt;
    return it->second;
  }
  bool Write(const std::string& account, const std::string& password) override {
    if (!available) return false;
    kept[account] = password;
    return true;
  }
  void Remove(const std::string& account) override {
    ++removals;
    kept.erase(account);
  }

  bool available = true;
  int removals = 0;
  std::map<std::string, std::string> kept;
};

class GuiTest : public ::testing::Test {
protected:
  GuiTest() { ui::InstallVault(&vault); }
  ~GuiTest() override { ui::InstallVault(nullptr); }

  TempHome home;
  ui::ScriptedDialogs dialogs;
  MemoryVault vault;
};

// The named child, failing the test when it is missing.
template <class T> T* Child(const QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(child, nullptr) << "no control named " << name;
  return child;
}

// Types the text one character at a time, as the keyboard would.
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
  }
}

inline void PressKey(QWidget* widget, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// A left click on the title of a grid's column, as the mouse gives it.
inline void ClickTitle(QTableView* grid, int column) {
  QHeaderView* titles = grid->horizontalHeader();
  const QPoint at(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                  titles->height() / 2);
  const QPointF global = titles->viewport()->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(titles->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(titles->viewport(), &release);
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

} // namespace smevo::test
