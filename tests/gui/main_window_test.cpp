/*
 * Tests the main window: how its placement follows the screen size, how Start runs a login step
 * (either the one passed in or the real login dialog) before anything is shown, and how toolbar
 * buttons host pages built by factories registered per PageId. A page is built once and then kept,
 * so its state survives switching. Other tests cover the exit question, the store backup, opening
 * the manual and supplier links, the balance pane after a send from another thread, the timer's
 * scan of timed messages, and the clock text. Dialogs and message boxes go through the fixture's
 * scripted `dialogs`, so each answer or file name is queued before the action that asks for it.
 */
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <thread>

#include "app/datetime.h"
#include "app/globals.h"
#include "app/utils.h"
#include "fake_login.h"
#include "gateway/gateway.h"
#include "gateway_sim.h"
#include "gui_fixture.h"
#include "services/worker.h"
#include "store/database.h"
#include "store/groups.h"
#include "store/messages.h"
#include "store/schema.h"
#include "store_fixture.h"
#include "ui/compose/compose_page.h"
#include "ui/main/main_window.h"
#include "ui/main/pages.h"
#include "ui/main/product.h"
#include "ui/settings/login_dialog.h"

namespace smevo::test {
namespace {

using ui::MainWindow;
using ui::PageId;

// Adds page-registry cleanup and a pane-reading helper to GuiTest.
class MainWindowTest : public GuiTest {
protected:
  // Page factories live in process-wide state, so each of the kPageCount slots is reset to an
  // empty factory. Without this, a factory that captures a test's locals, such as the counter in
  // MainWindowHostsEachPageOnce, would still be registered when the next test runs.
  ~MainWindowTest() override {
    for (int i = 0; i < ui::kPageCount; ++i)
      ui::RegisterPage(static_cast<PageId>(i), {});
  }

  // Reads a status pane by objectName, for example "accountPane" or "balancePane".
  static QString Pane(MainWindow& w, const char* name) { return Child<QLabel>(&w, name)->text(); }
};

// Pins the placement rule. 640 x 480 and 800 x 600 screens get a maximised window, and only 640 x
// 480 is also not resizable. Larger screens get a normal window with a minimum of 808 x 600. An
// empty QSize means no minimum is set.
TEST_F(MainWindowTest, MainWindowPlacementFollowsScreenSize) {
  struct Case {
    QSize screen;
    bool maximized, resizable;
    QSize minimum;
  } cases[] = {
      {{640, 480}, true, false, {}},
      {{800, 600}, true, true, {}},
      {{1024, 768}, false, true, {808, 600}},
      {{1920, 1080}, false, true, {808, 600}},
  };
  for (const Case& c : cases) {
    auto p = MainWindow::PlacementFor(c.screen);
    // The screen width is streamed with each expectation so a failure names its case.
    EXPECT_EQ(p.maximized, c.maximized) << c.screen.width();
    EXPECT_EQ(p.resizable, c.resizable) << c.screen.width();
    EXPECT_EQ(p.minimum, c.minimum) << c.screen.width();
  }
  // On a 1024 x 768 screen: 808 x 600 and no smaller.
  MainWindow w;
  // On 1024 x 768 the window opens at its minimum size.
  w.ApplyPlacement(MainWindow::PlacementFor({1024, 768}));
  EXPECT_EQ(w.size(), QSize(808, 600));
  EXPECT_EQ(w.minimumSize(), QSize(808, 600));
  // Qt clamps a resize to the minimum size, so asking for 500 x 400 leaves the window at 808 x
  // 600.
  w.resize(500, 400);
  EXPECT_EQ(w.size(), QSize(808, 600));
}

// The small screens the placement rules name: the whole frame fits (a title
// bar of 30 pixels allowed for), the status bar stays on the screen, every
// toolbar button is shown with its whole caption, and no size is negative.
TEST_F(MainWindowTest, TheWindowFitsSmallScreens) {
  // The compose page is hosted at login, so registering the real page means the size checks below
  // run with real content in the panel.
  ui::RegisterPage(PageId::Compose,
                   [](Database& db, const ui::PageLinks& links) { return new ui::ComposePage(db, links); });
  for (const QSize screen : {QSize(640, 480), QSize(800, 600)}) {
    MainWindow w;
    // FakeLogin is passed as the login step, so no login dialog appears.
    ASSERT_TRUE(w.Start(FakeLogin));
    w.showNormal();
    w.ApplyPlacement(MainWindow::PlacementFor(screen));
    // The room left under a 30-pixel title bar: 800 x 600 gives 800 x 570, and 640 x 480 gives 640
    // x 450.
    const QSize room(screen.width(), screen.height() - 30);
    EXPECT_LE(w.minimumSizeHint().width(), room.width()) << screen.width();
    EXPECT_LE(w.minimumSizeHint().height(), room.height()) << screen.width();
    EXPECT_LE(w.width(), screen.width());
    w.show(); // changing the window's flags hid it
    w.resize(room);
    // Lets the resize and the relayout happen before any geometry is read.
    QApplication::processEvents();
    ASSERT_EQ(w.size(), room) << screen.width();
    auto* status = Child<QWidget>(&w, "StatusBar1");
    EXPECT_TRUE(status->isVisible());
    // QRect::bottom() is inclusive, so the lowest row inside the window is height - 1.
    EXPECT_LE(status->geometry().bottom(), w.height() - 1) << screen.width();
    auto* toolbar = Child<QWidget>(&w, "ToolBar1");
    for (const char* name : {"Button_YHGL", "Button_JSDX", "Button_YJBJ", "Button_JSYJ", "SpeedButton1",
                             "Button_FSZT", "Button_XTSZ", "Button_Exit"}) {
      auto* button = Child<QToolButton>(&w, name);
      EXPECT_TRUE(button->isVisible()) << name << " at " << screen.width();
      // Maps the button's right edge into toolbar coordinates. If that edge lies past the
      // toolbar's width, the button is clipped.
      EXPECT_LE(button->mapTo(toolbar, QPoint(button->width(), 0)).x(), toolbar->width()) << name;
      // A button narrower than its caption's advance would show the caption cut short.
      EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << name;
    }
  }
}

// A login step that returns false must leave no window, no database and LoggedIn unset.
TEST_F(MainWindowTest, MainWindowFailedLoginEndsWithoutShowing) {
  MainWindow w;
  EXPECT_FALSE(w.Start([](MainWindow&) { return false; }));
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(LoggedIn);
  EXPECT_EQ(w.Db(), nullptr);
  w.ShowFromTray(); // the tray cannot show it before a login
  EXPECT_FALSE(w.isVisible());
}

// No login step is passed here, so Start opens the real modal LoginDialog and does not return
// until that dialog closes.
TEST_F(MainWindowTest, MainWindowStartsThroughLoginDialog) {
  GatewaySim sim;
  // Creates the gateway simulator's account and points the settings at it. The login then succeeds
  // and reports a balance of 1000.
  sim.CreateAccount();
  sim.PointSettingsAt();
  // The scan timer's interval is checked below: 5 minutes gives 5 * 60000 = 300000 ms.
  TimedScanMinutes = 5;
  LoginName = std::string("demo");
  LoginPassword = std::string("secret");
  // Drive the modal login dialog once it is up.
  bool drove = false;
  // The dialog blocks the test in its own event loop, so a 20 ms timer firing inside that loop is
  // what presses the login button.
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* login = qobject_cast<ui::LoginDialog*>(w);
      // `drove` makes sure the button is clicked only once, even if the timer fires again before
      // the dialog closes.
      if (!login || !login->isVisible() || drove) continue;
      drove = true;
      Child<QPushButton>(login, "Button_DL")->click();
    }
  });
  driver.start();

  MainWindow w;
  ASSERT_TRUE(w.Start());
  EXPECT_TRUE(drove);
  EXPECT_TRUE(LoggedIn);
  EXPECT_TRUE(w.isVisible());
  EXPECT_NE(w.Db(), nullptr);
  EXPECT_EQ(Pane(w, "accountPane"), "登录用户:demo");
  EXPECT_EQ(Pane(w, "balancePane"), "可用余额:1000");
  // The interval comes from TimedScanMinutes as it was at login.
  EXPECT_EQ(w.Timer()->interval(), 5 * 60000);
  EXPECT_TRUE(w.Timer()->isActive());
  EXPECT_EQ(w.windowTitle(), "Smevo");
}

// The toolbar button, the menu action and the close box each ask the same question. ExitConfirmed
// is emitted only when the answer is Ok.
TEST_F(MainWindowTest, MainWindowExitQuestionCancelKeepsWindow) {
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  int exits = 0;
  QObject::connect(&w, &MainWindow::ExitConfirmed, [&] { ++exits; });

  // The box is answered from this queue as soon as it opens, so the answer must be queued before
  // the click.
  dialogs.QueueAnswer(QMessageBox::Cancel);
  Child<QToolButton>(&w, "Button_Exit")->click();
  auto box = dialogs.LastBox();
  EXPECT_EQ(box.title, "警告");
  EXPECT_EQ(box.text, "您真的要退出程序吗？");
  EXPECT_EQ(box.icon, ui::BoxIcon::Warning);
  EXPECT_EQ(box.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(exits, 0);

  // The menu entry and the close box ask the same question.
  dialogs.QueueAnswer(QMessageBox::Cancel);
  Child<QAction>(&w, "actionExit")->trigger();
  dialogs.QueueAnswer(QMessageBox::Cancel);
  // After a cancelled answer, close() returns false and the window stays up.
  EXPECT_FALSE(w.close());
  // There is one box for each of the three routes.
  EXPECT_EQ(dialogs.Boxes().size(), 3u);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(exits, 0);

  dialogs.QueueAnswer(QMessageBox::Ok);
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(exits, 1);
}

// At the size the window opens with on an ordinary screen, every page shows
// whole: the area around the pages scrolls only on screens smaller than that.
TEST_F(MainWindowTest, EveryPageFitsTheWindowsOpeningSize) {
  // Registers every real page, unlike the single factories used elsewhere in this file.
  ui::RegisterPages();
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  // Applies the placement for an ordinary screen, which gives a normal window at its opening size.
  w.ApplyPlacement(MainWindow::PlacementFor(QSize(1280, 1024)));
  w.show();
  auto* scroller = Child<QScrollArea>(&w, "ScrollBox_Right");
  // Button_Exit is left out because it would raise the exit question.
  for (const char* button : {"Button_YHGL", "Button_JSDX", "Button_YJBJ", "Button_JSYJ", "SpeedButton1",
                             "Button_FSZT", "Button_XTSZ"}) {
    Child<QToolButton>(&w, button)->click();
    QApplication::processEvents();
    ASSERT_NE(w.CurrentPage(), nullptr) << button;
    const QString page = w.CurrentPage()->objectName();
    // A scroll bar maximum of 0 means the page fits in that direction without scrolling.
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0) << qPrintable(page);
    EXPECT_EQ(scroller->verticalScrollBar()->maximum(), 0) << qPrintable(page);
    auto* close = Child<QToolButton>(w.CurrentPage(), "RzBmpButton1");
    // If the visible region's bounding rectangle equals the button's own size, no part of it is
    // clipped by an ancestor.
    EXPECT_EQ(close->visibleRegion().boundingRect().size(), close->size())
        << qPrintable(page) << ": close button cut";
  }
}

// Only the Compose and Inbox pages get factories, and `created` counts how many times the compose
// page is built.
TEST_F(MainWindowTest, MainWindowHostsEachPageOnce) {
  int created = 0;
  ui::RegisterPage(PageId::Compose, [&](Database&, const ui::PageLinks&) {
    ++created;
    auto* page = new QLineEdit;
    page->setObjectName("composePage");
    return page;
  });
  ui::RegisterPage(PageId::Inbox, [](Database&, const ui::PageLinks&) {
    auto* page = new QWidget;
    page->setObjectName("inboxPage");
    return page;
  });
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));

  // The compose page is hosted at login; pages not built stay unreachable.
  ASSERT_NE(w.CurrentPage(), nullptr);
  EXPECT_EQ(w.CurrentPage()->objectName(), "composePage");
  // Clicking shows that Button_JSDX leads to compose and SpeedButton1 to inbox. Buttons for pages
  // with no factory are disabled.
  EXPECT_TRUE(Child<QToolButton>(&w, "Button_JSDX")->isEnabled());
  EXPECT_TRUE(Child<QToolButton>(&w, "SpeedButton1")->isEnabled());
  for (const char* name : {"Button_YHGL", "Button_YJBJ", "Button_JSYJ", "Button_FSZT", "Button_XTSZ"})
    EXPECT_FALSE(Child<QToolButton>(&w, name)->isEnabled()) << name;
  EXPECT_EQ(w.Page(PageId::Settings), nullptr);

  auto* compose = qobject_cast<QLineEdit*>(w.CurrentPage());
  // The text is set so the test can check that the page itself is kept and not rebuilt.
  compose->setText("text kept");
  Child<QToolButton>(&w, "SpeedButton1")->click();
  EXPECT_EQ(w.CurrentPage()->objectName(), "inboxPage");
  EXPECT_FALSE(compose->isVisible());
  Child<QToolButton>(&w, "Button_JSDX")->click();
  // A second click on the page already showing keeps that page current.
  Child<QToolButton>(&w, "Button_JSDX")->click();
  EXPECT_EQ(w.CurrentPage(), compose);
  EXPECT_TRUE(compose->isVisible());
  EXPECT_EQ(compose->text(), "text kept");
  // Three switches still built the compose page only once.
  EXPECT_EQ(created, 1);
  EXPECT_EQ(compose->parentWidget(), Child<QWidget>(&w, "Panel_Right"));
  // A hosted page is reparented into Panel_Right and fills its whole rectangle.
  EXPECT_EQ(compose->geometry(), Child<QWidget>(&w, "Panel_Right")->rect());
}

TEST_F(MainWindowTest, MainWindowHandsWorkToTheComposePage) {
  // An empty factory means the page is not part of the build, so ShowComposePage returns null.
  ui::RegisterPage(PageId::Compose, {});
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  EXPECT_EQ(ui::ShowComposePage(w), nullptr); // not part of this build

  // This factory is registered after Start and is still used. Factories are looked up when a page
  // is first shown.
  ui::RegisterPage(PageId::Compose,
                   [](Database& db, const ui::PageLinks& links) { return new ui::ComposePage(db, links); });
  ui::RegisterPage(PageId::Inbox, [](Database&, const ui::PageLinks&) { return new QWidget; });
  // Switches to inbox first, so ShowComposePage has to bring compose to the front.
  ASSERT_TRUE(w.ShowPage(PageId::Inbox));
  ui::ComposePage* compose = ui::ShowComposePage(w);
  ASSERT_NE(compose, nullptr);
  EXPECT_EQ(w.CurrentPage(), compose);
  EXPECT_TRUE(compose->isVisible());
  // BeginReply takes a row id, a number and the message text. The memo then shows a reply prefix
  // with the number, followed by the text.
  compose->BeginReply(QStringLiteral("{ROW}"), QStringLiteral("13800000009"), QStringLiteral("在吗"));
  w.ShowPage(PageId::Inbox);
  EXPECT_EQ(ui::ShowComposePage(w), compose); // the same page, its state kept
  EXPECT_TRUE(compose->IsReplyPending());
  EXPECT_EQ(Child<QPlainTextEdit>(compose, "Memo_DXNR")->toPlainText(), "[回复:13800000009]在吗");
}

TEST_F(MainWindowTest, MainWindowBalancePaneFollowsSendsFromWorkers) {
  GatewaySim sim;
  sim.CreateAccount();
  sim.PointSettingsAt();
  LoginPassword = std::string("secret");
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  EXPECT_EQ(Pane(w, "balancePane"), "可用余额:1000");

  TSendSMSRsp rsp;
  // The send runs on a separate std::thread that is joined before the pane is checked.
  std::thread worker([&] { rsp = SendSMS("13800138000", "hello", NewGuid()); });
  worker.join();
  ASSERT_EQ(rsp.StatusCode, "0") << rsp.StatusText;
  // The pane is polled with WaitUntil, because the change made by the other thread reaches the
  // window later. One message takes the balance from 1000 to 999.
  EXPECT_TRUE(WaitUntil([&] { return Pane(w, "balancePane") == "可用余额:999"; }))
      << Pane(w, "balancePane").toStdString();
}

TEST_F(MainWindowTest, MainWindowBackupCopiesTheStore) {
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  // Inserts a row whose presence in the copy proves that the backup holds current data.
  InsertPhraseGroup(*w.Db(), "备份检查", 0);
  const std::string target = home.Dir() + "BACKUP/copy.DB";
  dialogs.QueueFileName(QString::fromStdString(target));
  Child<QAction>(&w, "actionBackup")->trigger();

  auto shown = dialogs.AllShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, ui::ScriptedDialogs::Kind::SaveFile);
  // The save dialog is recorded with its filter and default suffix.
  EXPECT_EQ(shown[0].file.filter, "备份文件(*.DB)");
  EXPECT_EQ(shown[0].file.defaultSuffix, "DB");
  Database copy(target);
  EXPECT_EQ(Count(copy, "DYLM", "LMMC='备份检查'"), 1);

  // Cancelling the dialog does nothing; a failed copy is reported.
  dialogs.Clear();
  Child<QAction>(&w, "actionBackup")->trigger();
  EXPECT_TRUE(dialogs.Boxes().empty());
  // A target under a directory that does not exist makes the copy fail. The box text then starts
  // with the failure prefix and the error's type name.
  dialogs.QueueFileName(QString::fromStdString(home.Dir() + "no/such/dir/copy.DB"));
  Child<QAction>(&w, "actionBackup")->trigger();
  ASSERT_EQ(dialogs.Boxes().size(), 1u);
  EXPECT_TRUE(dialogs.LastBox().text.startsWith("数据备份失败：DatabaseError"))
      << dialogs.LastBox().text.toStdString();
}

TEST_F(MainWindowTest, MainWindowManualAndHomePageOpenWithDefaultProgram) {
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  const std::string manual = home.Dir() + "HELP/LIANXI.HTM";
  // Removing the manual first shows that the action does nothing when there is no file.
  std::filesystem::remove(manual);
  Child<QAction>(&w, "actionManual")->trigger();
  EXPECT_TRUE(dialogs.Opened().empty()); // no page: nothing happens

  // InstallManual writes HELP/LIANXI.HTM, which the action then opens as a local file URL.
  MainWindow::InstallManual();
  ASSERT_TRUE(std::filesystem::exists(manual));
  EXPECT_NE(ReadFileBytes(manual).find("操作手册"), std::string::npos);
  Child<QAction>(&w, "actionManual")->trigger();
  ASSERT_EQ(dialogs.Opened().size(), 1u);
  EXPECT_EQ(dialogs.Opened()[0], QUrl::fromLocalFile(QString::fromStdString(manual)));

  for (const char* name : {"actionHomePage", "actionAfterSales", "actionContact"})
    Child<QAction>(&w, name)->trigger();
  ASSERT_EQ(dialogs.Opened().size(), 4u);
  // Entries 1 to 3 come from the three supplier actions, and each one opens kSupplierUrl.
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ(dialogs.Opened()[i], QUrl(QString::fromUtf8(ui::kSupplierUrl)));
}

TEST_F(MainWindowTest, MainWindowMinimiseWithoutTrayStaysReachable) {
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  w.showMinimized();
  // Two rounds of events let the minimise handling run, including any events that the first round
  // posted.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible()); // no tray here: it stays on the task bar
  w.ShowFromTray();
  EXPECT_FALSE(w.isMinimized());
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, MainWindowTimerTickMarksDueTimedMessages) {
  MainWindow w;
  ASSERT_TRUE(w.Start(FakeLogin));
  auto insert = [&](const std::string& id, int minutesAgo) {
    // Each message is seeded with its send time set the given number of minutes before Now(). A
    // negative value puts it in the future.
    return SeedTimedMessage(*w.Db(), "x", "13800138000", Now() - std::chrono::minutes(minutesAgo), id);
  };
  // A 5-minute period covers the message due 3 minutes ago.
  TimedScanMinutes = 5;
  const std::string due = insert("{DUE}", 3);
  const std::string longDue = insert("{LONG-DUE}", 7); // its minute passed before this period
  const std::string later = insert("{LATER}", -10);
  auto flag = [&](const std::string& guid) {
    auto row = FindMessage(*w.Db(), guid);
    // Returns -1 when the row is missing, so a lost row cannot pass as a marked one.
    return row ? row->FSBZ : -1;
  };
  // Fires the timer's timeout at once instead of waiting a whole period.
  QMetaObject::invokeMethod(w.Timer(), "timeout");
  EXPECT_TRUE(WaitUntil([&] { return flag(due) == 0 && flag(longDue) == 0; }));
  // Waiting for the timed workers to finish makes sure the scan is over before the future message
  // is checked as untouched.
  w.TimedWorkers().Wait();
  EXPECT_EQ(flag(later), 1);
}

TEST_F(MainWindowTest, MainWindowClockShowsDateTimeAndWeekday) {
  // SetClock replaces the time source. 2009-03-05 is a Thursday and 2024-12-29 a Sunday, and the
  // month, day and time fields are zero-padded.
  SetClock([] { return FromLocal(2009, 3, 5, 14, 7, 9); });
  EXPECT_EQ(MainWindow::ClockText(), "2009年03月05日 14:07:09 星期四");
  SetClock([] { return FromLocal(2024, 12, 29, 0, 0, 0); });
  EXPECT_EQ(MainWindow::ClockText(), "2024年12月29日 00:00:00 星期日");
}

} // namespace
} // namespace smevo::test
