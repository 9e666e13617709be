// The working pages of the main window. Each page is created the first time
// it is needed, hosted in Panel_Right and afterwards only hidden and shown, so
// its filters and lists survive switching. A page joins the program by adding
// one line to RegisterPages() in pages.cpp; its toolbar button is enabled
// exactly when a factory is registered.
#pragma once

#include <functional>

class QWidget;

namespace smevo::ui {

class MainWindow;

enum class PageId {
  Customers,     // Button_YHGL  "客户管理"      CustomerCentrePage
  Compose,       // Button_JSDX  "发送短信"      ComposePage
  TimedMessages, // Button_YJBJ  "查看定时短信"  TimedMessagesPage
  SentHistory,   // Button_JSYJ  "查看历史短信"  SentHistoryPage
  Inbox,         // SpeedButton1 "收件箱"        InboxPage
  Phrases,       // Button_FSZT  "短语库"        PhraseLibraryPage
  Settings,      // Button_XTSZ  "系统设置"      SettingsPage
};
inline constexpr int kPageCount = 7;

// Builds the page; the main window takes ownership and parents it to
// Panel_Right. Called at most once per main window.
using PageFactory = std::function<QWidget*(MainWindow& client)>;

// Registers (or replaces) the factory of a page; an empty factory removes it.
void RegisterPage(PageId id, PageFactory factory);
// The registered factory, or null.
const PageFactory* FindPage(PageId id);

// Registers every page the program has. Called once by the program entry
// before the main window is created.
void RegisterPages();

} // namespace smevo::ui
