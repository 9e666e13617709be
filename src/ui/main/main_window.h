// MainWindow, the main window: toolbar, Panel_Right with the hosted pages,
// menus, status bar (account, balance, clock), tray icon, and the database
// connection that every window uses on the user-interface thread.
//
// Start() runs the login and everything that follows it; the window is shown
// only after a successful login. The program itself runs the login dialog
// before it makes this window (so that the login shows at once) and hands
// the opened connection over through Start's runner.
#pragma once

#include <QMainWindow>
#include <QSize>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "ui/main/pages.h"

class QAction;
class QLabel;
class QStackedLayout;
class QSystemTrayIcon;
class QTimer;
class QToolButton;

namespace smevo {
class Database;
class PollingWorker;
class WorkerGroup;
} // namespace smevo

namespace smevo::ui {

class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The main window while it exists (one per process), or null.
  static MainWindow* Instance();

  // Runs the login (the login dialog unless another runner is given, which
  // must open Connection() and return true on success) and, after a
  // successful one, arms the timer, hosts the compose page, fills the status
  // bar and shows the window. False when the login did not succeed: the
  // program then ends.
  using LoginRunner = std::function<bool(MainWindow&)>;
  bool Start(const LoginRunner& login = {});
  // The login dialog ended with an error (shown already) rather than by the
  // operator's choice.
  bool LoginFailed() const { return loginFailed_; }

  // The user-interface thread's shared connection (null before the login).
  Database* Db() const { return connection_.get(); }
  std::unique_ptr<Database>& Connection() { return connection_; }

  // ---- pages ----
  // The page's single instance, created (and placed, hidden, in
  // Panel_Right) on first use; null when no page of that kind is registered.
  QWidget* Page(PageId id);
  template <class T> T* PageAs(PageId id) { return qobject_cast<T*>(Page(id)); }
  // Hosts a page as its toolbar button does; false when none is registered.
  bool ShowPage(PageId id);
  // Makes `page` a child of Panel_Right that fills it, and shows it on top of
  // the pages shown before. The window takes ownership.
  void HostPage(QWidget* page);
  // The page on top of Panel_Right (null while none is shown).
  QWidget* CurrentPage() const;

  // What each Timer1 tick runs: the timed-message scan unless replaced.
  void SetTimedScan(std::function<void()> scan) { timedScan_ = std::move(scan); }
  QTimer* Timer() const { return Timer1; }

  // ---- workers ----
  // The window owns every worker it starts and joins them all when the
  // program ends. The timed-message workers of Timer1's scans:
  WorkerGroup& TimedWorkers() const { return *timedWorkers_; }
  // A long-lived service (receiving replies, the bridge); the window keeps it
  // until StopWorkers.
  PollingWorker& AdoptWorker(std::unique_ptr<PollingWorker> worker);
  // Stops Timer1, asks every worker to stop (their sleeps and pauses end at
  // once), then joins them all. Runs when the exit is confirmed and when the
  // window is destroyed; afterwards nothing of the window runs on another
  // thread.
  void StopWorkers();
  // The receiver and the enterprise SMS centre bridge, created paused right
  // after the login (null before); the receiver is resumed when AutoReceive
  // is 1, the bridge (StartBridge, services/bridge.h) when AutoBridge is 1.
  // A settings page starts and stops the bridge through StartBridge/
  // StopBridge on BridgeWorker() and shows BridgeRunning(*BridgeWorker()).
  PollingWorker* ReceiverWorker() const { return receiver_; }
  PollingWorker* BridgeWorker() const { return bridge_; }

  // The balance pane: "可用余额:" + balance.
  void ShowBalance(const QString& balance);

  // How the window is placed on a screen of the given size.
  struct Placement {
    bool maximized = false;
    bool resizable = true;
    QSize size;    // normal size (when not maximised)
    QSize minimum; // smallest size the operator may choose
  };
  static Placement PlacementFor(QSize screen);
  void ApplyPlacement(const Placement& placement);

  // The clock pane's text: "yyyy年mm月dd日 hh:mm:ss" and the weekday name.
  static QString ClockText();

  // Copies the manual page into HELP when it is missing there.
  static void InstallManual();

signals:
  // The operator confirmed the exit question: the program ends.
  void ExitConfirmed();
  // The bridge was paused, resumed or has ended (on the window's thread).
  void BridgeStateChanged();

public slots:
  // Shows the window from the tray (only after the login).
  void ShowFromTray();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

private slots:
  void ShowCustomers() { ShowPage(PageId::Customers); }
  void ShowCompose() { ShowPage(PageId::Compose); }
  void ShowTimedMessages() { ShowPage(PageId::TimedMessages); }
  void ShowSentHistory() { ShowPage(PageId::SentHistory); }
  void ShowInbox() { ShowPage(PageId::Inbox); }
  void ShowPhrases() { ShowPage(PageId::Phrases); }
  void ShowSettings() { ShowPage(PageId::Settings); }
  void Exit() { close(); }
  void ChangePassword();
  void ChangeSignaturePosition();
  void BackupDatabase();
  void OpenHomePage();
  void OpenManual();
  void ShowAbout();
  void ScanTimedMessages();
  void UpdateClock();

private:
  bool RunLoginDialog();
  // Creates the receiver and the bridge (once) and starts each its setting asks for.
  void StartServices();
  void BuildMenus();
  void BuildToolbar();
  void BuildStatusBar();
  void BuildTray();

  std::unique_ptr<Database> connection_;
  std::shared_ptr<WorkerGroup> timedWorkers_;
  std::vector<std::unique_ptr<PollingWorker>> services_;
  PollingWorker* receiver_ = nullptr;
  PollingWorker* bridge_ = nullptr;
  Placement placement_;
  QWidget* Panel_Right;
  QWidget* homePanel_;
  QStackedLayout* stack_;
  std::array<QWidget*, kPageCount> pages_{};
  std::array<QToolButton*, kPageCount> pageButtons_{};
  QTimer* Timer1;
  QTimer* clockTimer_;
  QLabel* accountPane_;
  QLabel* balancePane_;
  QLabel* clockPane_;
  QSystemTrayIcon* trayIcon_ = nullptr;
  std::function<void()> timedScan_;
  bool started_ = false;
  bool loginFailed_ = false;
};

} // namespace smevo::ui
