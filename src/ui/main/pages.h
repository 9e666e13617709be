// The working pages of the main window. Each page is created the first time
// it is needed, hosted in Panel_Right and afterwards only hidden and shown, so
// its filters and lists survive switching. A page joins the program by adding
// one line to RegisterPages() in pages.cpp; its toolbar button is enabled
// exactly when a factory is registered.
//
// Every page is made the same way: with the connection the user-interface
// thread uses and the PageLinks (ui/common/page_links.h) wired here, so that
// no page includes the main window or another page.
#pragma once

#include <functional>

#include "ui/common/page_links.h"

class QWidget;

namespace smevo {
class Database;
}

namespace smevo::ui {

class ComposePage;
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

// Builds the page with the main window's connection and links; the main
// window takes ownership and parents it to Panel_Right. Called at most once
// per main window.
using PageFactory = std::function<QWidget*(Database& db, const PageLinks& links)>;

// Registers (or replaces) the factory of a page; an empty factory removes it.
void RegisterPage(PageId id, PageFactory factory);
// The registered factory, or null.
const PageFactory* FindPage(PageId id);

// Registers every page the program has. Called once by the program entry
// before the main window is created.
void RegisterPages();

// The compose page's sources: the phrase, customer and history pickers on
// `db` and the file import.
PageLinks PickerLinks(Database& db);
// Every link of the main window's pages: the pickers on its connection, the
// hand-overs to its compose page and its bridge.
PageLinks LinksOf(MainWindow& window);

// Hosts the compose page in the main window as its toolbar button does and
// returns it for a hand-over; null when no compose page is registered.
ComposePage* ShowComposePage(MainWindow& window);

} // namespace smevo::ui
